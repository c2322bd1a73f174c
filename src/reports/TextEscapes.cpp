#include "reports/TextEscapes.h"

#include <cstdint>
#include <cstdio>

namespace {

// LaTeX for the letters of Latin-1 (U+00C0 to U+00FF) that the document's
// default fonts can build, so that a name like "Besançon" keeps its letters.
const char* const kLatin1Letters[64] = {
    "\\`{A}", "\\'{A}", "\\^{A}", "\\~{A}",  "\\\"{A}",  "\\AA{}",   "\\AE{}",   "\\c{C}",
    "\\`{E}", "\\'{E}", "\\^{E}", "\\\"{E}", "\\`{I}",   "\\'{I}",   "\\^{I}",   "\\\"{I}",
    "D",      "\\~{N}", "\\`{O}", "\\'{O}",  "\\^{O}",   "\\~{O}",   "\\\"{O}",  "x",
    "\\O{}",  "\\`{U}", "\\'{U}", "\\^{U}",  "\\\"{U}",  "\\'{Y}",   "Th",       "\\ss{}",
    "\\`{a}", "\\'{a}", "\\^{a}", "\\~{a}",  "\\\"{a}",  "\\aa{}",   "\\ae{}",   "\\c{c}",
    "\\`{e}", "\\'{e}", "\\^{e}", "\\\"{e}", "\\`{\\i}", "\\'{\\i}", "\\^{\\i}", "\\\"{\\i}",
    "d",      "\\~{n}", "\\`{o}", "\\'{o}",  "\\^{o}",   "\\~{o}",   "\\\"{o}",  "/",
    "\\o{}",  "\\`{u}", "\\'{u}", "\\^{u}",  "\\\"{u}",  "\\'{y}",   "th",       "\\\"{y}",
};

// The next UTF-8 character of text from i (advancing i); -1 for a malformed one.
long NextCodePoint(const std::string& text, size_t* i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(*i);
  int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead >= 0xF8 || *i + static_cast<size_t>(length) > text.size()) {
    ++*i;
    return -1;
  }
  long code = lead & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    if ((byte(*i + static_cast<size_t>(k)) & 0xC0) != 0x80) {
      ++*i;
      return -1;
    }
    code = (code << 6) | (byte(*i + static_cast<size_t>(k)) & 0x3F);
  }
  *i += static_cast<size_t>(length);
  return code;
}

// Where a star's id may break a line: before the declination's sign of a J2000
// place (19 characters without a blank, wider than a report's star column);
// npos for the other ids, which break at their blanks.
size_t IdBreak(const StarId& id, const std::string& text) {
  return id.Kind == kStarIdPosition ? text.find_first_of("+-", 1) : std::string::npos;
}

}  // namespace

std::string StarText(const StarId& id, const std::string& names) {
  return StarIdText(id) + (names.empty() ? "" : " = " + names);
}

std::string TrimmedName(const std::string& text) {
  const size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

std::string LatexEscape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      // pdflatex stops at a character its fonts lack: letters it can build are
      // written as accents, anything else as "?".
      const long code = NextCodePoint(text, &i);
      out += code >= 0xC0 && code <= 0xFF ? kLatin1Letters[code - 0xC0] : "?";
      continue;
    }
    ++i;
    switch (c) {
      case '\\': out += "\\textbackslash{}"; break;
      case '{': out += "\\{"; break;
      case '}': out += "\\}"; break;
      // The roman font's own dollar: \$ takes it from a font METAFONT must make first.
      case '$': out += "{\\char36}"; break;
      case '&': out += "\\&"; break;
      case '#': out += "\\#"; break;
      case '%': out += "\\%"; break;
      // The roman font draws _ as a rule and has ~ and ^ only as accents: the
      // typewriter font's own glyphs read (and copy) as the characters.
      case '_': out += "\\texttt{\\char95}"; break;
      case '^': out += "\\texttt{\\char94}"; break;
      case '~': out += "\\texttt{\\char126}"; break;
      // The default (OT1) fonts have no < > |: they printed as an inverted ! and ? and a dash.
      case '<': out += "\\textless{}"; break;
      case '>': out += "\\textgreater{}"; break;
      case '|': out += "\\textbar{}"; break;
      default:
        // A control character stops pdflatex as surely as a missing glyph.
        out +=
            (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') || c == 0x7F ? '?' : c;
    }
  }
  return out;
}

std::string LatexStarId(const StarId& id) {
  const std::string text = StarIdText(id);
  const size_t at = IdBreak(id, text);
  if (at == std::string::npos) return LatexEscape(text);
  return LatexEscape(text.substr(0, at)) + "\\allowbreak{}" + LatexEscape(text.substr(at));
}

std::string HtmlStarId(const StarId& id) {
  const std::string text = StarIdText(id);
  const size_t at = IdBreak(id, text);
  if (at == std::string::npos) return HtmlEscape(text);
  return HtmlEscape(text.substr(0, at)) + "<WBR>" + HtmlEscape(text.substr(at));
}

std::string ValidUtf8(const std::string& text) {
  static const char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      const bool control = (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F;
      out += control ? kReplacement : std::string(1, static_cast<char>(c));
      ++i;
      continue;
    }
    // The length of the sequence and the range of its second byte (RFC 3629:
    // no overlong forms, no surrogates, nothing past U+10FFFF).
    size_t length = 0;
    unsigned lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    bool good = length > 0 && i + length <= n;
    for (size_t k = 1; good && k < length; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      good = k == 1 ? b >= lo && b <= hi : b >= 0x80 && b <= 0xBF;
    }
    if (good) {
      out.append(text, i, length);
      i += length;
    } else {
      out += kReplacement;
      ++i;
    }
  }
  return out;
}

std::string HtmlEscape(const std::string& text) {
  std::string out;
  for (char c : ValidUtf8(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string HtmlAttribute(const std::string& text) {
  std::string out;
  for (char c : HtmlEscape(text)) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string SafeFileStem(const std::string& name) {
  std::string out;
  bool changed = false;
  for (char c : name) {
    const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_';
    out += safe ? c : '_';
    changed = changed || !safe;
  }
  if (!changed) return out;
  // FNV-1a, 32 bits: a short, stable mark of the name as it was.
  uint32_t hash = 2166136261u;
  for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  char mark[16];
  std::snprintf(mark, sizeof mark, "-%08x", hash);
  return out + mark;
}

bool IsSafeFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || c == '\0') return false;
  }
  return true;
}

std::string PlainText(const std::string& text) {
  std::string out = ValidUtf8(text);
  for (char& c : out)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) c = '?';
  return out;
}

std::string CsvText(const std::string& raw) {
  std::string text = PlainText(raw);
  // A spreadsheet runs a cell that starts with = + - @ as a formula: such a
  // text is kept a text by a leading apostrophe.
  if (!text.empty() && std::string("=+-@").find(text[0]) != std::string::npos) text = "'" + text;
  if (text.find_first_of(",\"") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}
