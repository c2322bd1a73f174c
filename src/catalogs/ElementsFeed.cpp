#include "catalogs/ElementsFeed.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/TextFields.h"

namespace {

std::vector<std::string> SplitFields(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    std::string f =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const size_t first = f.find_first_not_of(" \t\r\n");
    const size_t last = f.find_last_not_of(" \t\r\n");
    fields.push_back(first == std::string::npos ? "" : f.substr(first, last - first + 1));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return fields;
}

// The text of an element; false when libxml2 could not give it (out of
// memory), which is no empty element.
bool NodeText(xmlNode* node, std::string* text) {
  xmlChar* content = xmlNodeGetContent(node);
  if (content == nullptr) return false;
  *text = reinterpret_cast<const char*>(content);
  xmlFree(content);
  return true;
}

// A document type declaration stops the parse before its internal subset is
// read: no entity of the feed's own is declared, so none expands.
void RefuseDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  *static_cast<bool*>(parser->_private) = true;
  xmlStopParser(parser);
}

// A field's text as a message shows it: its first 40 bytes of a longer one.
std::string Shown(const std::string& text) {
  return text.size() > 40 ? text.substr(0, 40) + "..." : text;
}

}  // namespace

Status ReadElementsFeed(const std::string& path, std::vector<FeedEvent>* events) {
  events->clear();
  struct stat st;
  if (::stat(path.c_str(), &st) != 0)
    return Status::Failure(StatusCode::kCannotOpen, std::strerror(errno)).At(path);
  if (!S_ISREG(st.st_mode))
    return Status::Failure(StatusCode::kCannotOpen, "not a regular file").At(path);
  // No network, no entity substitution, no DTD: a feed is data only. Without
  // XML_PARSE_HUGE the parser's own limits on a name and a text hold.
  xmlParserCtxtPtr parser = xmlCreateFileParserCtxt(path.c_str());
  if (parser == nullptr)
    return Status::Failure(StatusCode::kCannotOpen, "cannot be opened for the XML parser").At(path);
  bool document_type = false;
  parser->_private = &document_type;
  parser->sax->internalSubset = RefuseDocumentType;
  xmlCtxtUseOptions(parser, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  xmlParseDocument(parser);
  xmlDoc* doc = parser->myDoc;
  parser->myDoc = nullptr;
  if (doc != nullptr && !parser->wellFormed) {
    xmlFreeDoc(doc);
    doc = nullptr;
  }
  const long doctype_line = parser->input != nullptr ? parser->input->line : 0;
  if (document_type) {
    xmlFreeDoc(doc);
    xmlFreeParserCtxt(parser);
    return Status::Failure(StatusCode::kBadRecord,
                           "a document type declaration (<!DOCTYPE>, line " +
                               std::to_string(doctype_line) +
                               ") is not read: a feed is its elements alone, no DTD nor entities")
        .At(path);
  }
  if (doc == nullptr) {
    const xmlError* last = xmlCtxtGetLastError(parser);
    std::string why = last && last->message ? last->message : "";
    const int line = last ? last->line : 0;
    xmlFreeParserCtxt(parser);
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    return Status::Failure(
               StatusCode::kBadRecord,
               "not XML" + (why.empty() ? std::string()
                                        : " (line " + std::to_string(line) + ": " + why + ")"))
        .At(path);
  }
  xmlFreeParserCtxt(parser);
  xmlNode* root = xmlDocGetRootElement(doc);
  if (root == nullptr || xmlStrcmp(root->name, BAD_CAST "Occultations") != 0) {
    xmlFreeDoc(doc);
    return Status::Failure(StatusCode::kBadRecord, "the root element is not <Occultations>")
        .At(path);
  }
  int index = 0;
  for (xmlNode* ev = root->children; ev != nullptr; ev = ev->next) {
    if (ev->type != XML_ELEMENT_NODE || xmlStrcmp(ev->name, BAD_CAST "Event") != 0) continue;
    FeedEvent event;
    event.index = ++index;
    for (xmlNode* child = ev->children; child != nullptr; child = child->next) {
      if (child->type != XML_ELEMENT_NODE) continue;
      std::string name = reinterpret_cast<const char*>(child->name);
      // The format's elements are in their <Event>'s namespace (none, or a
      // feed's default one); another program's extension is not the format's
      // element of that name, nor is one of a prefix bound to no namespace.
      const xmlChar* href = child->ns != nullptr ? child->ns->href : nullptr;
      const xmlChar* event_href = ev->ns != nullptr ? ev->ns->href : nullptr;
      const bool ours =
          href != nullptr && xmlStrcmp(href, BAD_CAST kUmbracastElementsNamespace) == 0;
      const bool foreign = href != nullptr
                               ? event_href == nullptr || xmlStrcmp(href, event_href) != 0
                               : name.find(':') != std::string::npos;
      if (ours) {
        name = "uc:" + name;
      } else if (foreign) {
        continue;
      }
      auto bad = [&](const std::string& why) {
        xmlFreeDoc(doc);
        events->clear();
        Status failed = Status::Failure(StatusCode::kBadRecord, "<" + name + ">: " + why)
                            .AtItem("event", static_cast<uint64_t>(event.index));
        failed.file = path;
        return failed;
      };
      std::string text;
      if (!NodeText(child, &text)) return bad("its text could not be read (out of memory)");
      if (event.Has(name)) return bad("given twice");
      event.elements[name] = SplitFields(text);
    }
    events->push_back(std::move(event));
  }
  xmlFreeDoc(doc);
  return Status();
}

std::string FeedText(const FeedEvent& e, const std::string& element, size_t k) {
  const auto it = e.elements.find(element);
  if (it == e.elements.end() || k >= it->second.size()) return "";
  return it->second[k];
}

Status FeedNumber(const FeedEvent& e, const std::string& element, size_t k, const char* what,
                  double fallback, double* value) {
  const std::string field = "<" + element + "> field " + std::to_string(k) + " (" + what + "): ";
  auto bad = [&](const std::string& why) {
    return Status::Failure(StatusCode::kBadRecord, field + why)
        .AtItem("event", static_cast<uint64_t>(e.index));
  };
  const std::string text = FeedText(e, element, k);
  if (text.empty()) {
    if (std::isfinite(fallback)) {
      *value = fallback;
      return Status();
    }
    return bad("missing");
  }
  char* end = nullptr;
  const double v = DecimalStrtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v))
    return bad("'" + Shown(text) + "' is not a number");
  *value = v;
  return Status();
}

namespace {

// A bound as a reader reads it: 24, 1e+09, -0.5.
std::string BoundText(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

}  // namespace

Status FeedNumberIn(const FeedEvent& e, const std::string& element, size_t k, const char* what,
                    const FeedRange& range, double fallback, double* value) {
  double v = 0;
  if (Status read = FeedNumber(e, element, k, what, fallback, &v); !read.ok()) return read;
  if (!FeedText(e, element, k).empty() && !InFeedRange(v, range)) {
    return Status::Failure(StatusCode::kBadRecord,
                           "<" + element + "> field " + std::to_string(k) + " (" + what +
                               "): " + Shown(FeedText(e, element, k)) + " is not " +
                               (range.integer ? "a whole number " : "") + "within " +
                               BoundText(range.low) + " to " + BoundText(range.high))
        .AtItem("event", static_cast<uint64_t>(e.index));
  }
  *value = v;
  return Status();
}

Status CheckFeedFields(const FeedEvent& e) {
  for (const FeedElementFields& format : kFeedElementFields) {
    const auto it = e.elements.find(format.element);
    if (it == e.elements.end() || it->second.size() == format.fields) continue;
    return Status::Failure(StatusCode::kBadRecord, "<" + std::string(format.element) +
                                                       ">: " + std::to_string(it->second.size()) +
                                                       " fields, the format's " +
                                                       std::to_string(format.fields))
        .AtItem("event", static_cast<uint64_t>(e.index));
  }
  return Status();
}
