// Texts every report writes the same way: escaped for LaTeX, HTML and XML,
// made valid UTF-8, made into safe file names, and the star's and the asteroid's
// names as the reports print them.
#pragma once

#include <string>

#include "starcat/StarId.h"

/// "UNKNOWN 10 = HD 39801 alp Ori Betelgeuse": a star's number and its names
/// (the names "" when unknown).
std::string StarText(const StarId& id, const std::string& names);

/// A name without the blanks that fixed-width catalogs pad it with.
std::string TrimmedName(const std::string& text);

/// Text escaped for LaTeX: \ { } $ & # ^ _ % ~ < > | become commands, the Latin-1
/// letters of UTF-8 text accent commands, and any other non-ASCII character "?",
/// so that every name compiles.
std::string LatexEscape(const std::string& text);
/// A star's id for the LaTeX and the HTML report, with a break allowed where
/// a long one may wrap (a J2000 place before its declination's sign:
/// "J065903.18\allowbreak{}+144752.6", "J065903.18<WBR>+144752.6").
std::string LatexStarId(const StarId& id);
std::string HtmlStarId(const StarId& id);
/// The text as valid UTF-8 without control characters: every byte that starts
/// no well-formed sequence, and every control character but tab and line end,
/// becomes U+FFFD, so that XML (KML, SVG) stays well-formed.
std::string ValidUtf8(const std::string& text);
/// Text for a terminal or a plain-text file: valid UTF-8 with the control
/// characters but tab (ESC among them, which could drive a terminal) shown as '?'.
std::string PlainText(const std::string& text);
/// A text as a CSV field (RFC 4180): PlainText, a leading ' where a spreadsheet
/// would run it as a formula (= + - @), quoted where it holds a comma or a quote.
std::string CsvText(const std::string& raw);
/// Text escaped for HTML and XML text: & < >, after ValidUtf8.
std::string HtmlEscape(const std::string& text);
/// The same for a quoted attribute's value: " and ' too.
std::string HtmlAttribute(const std::string& text);
/// A file-name stem that every tool takes (LaTeX's \includegraphics, shells, URLs):
/// ASCII letters, digits, - and _ as they are; anything else becomes _, and then
/// a hash of the whole name follows, so that two names never share a stem.
std::string SafeFileStem(const std::string& name);
/// Whether a site name can name report files in the working folder.
bool IsSafeFileName(const std::string& name);
