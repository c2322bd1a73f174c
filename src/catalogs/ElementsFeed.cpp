#include "catalogs/ElementsFeed.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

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

std::string NodeText(xmlNode* node) {
  xmlChar* content = xmlNodeGetContent(node);
  std::string text = content ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  return text;
}

}  // namespace

Status ReadElementsFeed(const std::string& path, std::vector<FeedEvent>* events) {
  events->clear();
  struct stat st;
  if (::stat(path.c_str(), &st) != 0)
    return Status::Failure(StatusCode::kCannotOpen, std::strerror(errno)).At(path);
  if (!S_ISREG(st.st_mode))
    return Status::Failure(StatusCode::kCannotOpen, "not a regular file").At(path);
  // No network, no external entities, no DTD: a feed is data only.
  xmlDoc* doc =
      xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) {
    const xmlError* last = xmlGetLastError();
    std::string why = last && last->message ? last->message : "";
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    return Status::Failure(StatusCode::kBadRecord,
                           "not XML" + (why.empty() ? std::string()
                                                    : " (line " + std::to_string(last->line) +
                                                          ": " + why + ")"))
        .At(path);
  }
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
      event.elements[name] = SplitFields(NodeText(child));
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
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v))
    return bad("'" + text + "' is not a number");
  *value = v;
  return Status();
}
