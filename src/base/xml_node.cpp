/*
 * Builds and queries XML element trees. An element keeps a name, a name-ordered attribute map and
 * a list of shared child pointers; XmlText is the leaf subclass whose text() returns its own
 * value. Lookups by name skip text nodes, which all carry a reserved name beginning with "<".
 * Mistakes in building the tree are logged as assertions, and description() and the two text
 * forms, produced by the writer, feed messages and logs.
 */
#include "base/xml_node.h"

#include "base/error.h"
#include "base/log_entry.h"
#include "base/utf8.h"
#include "base/values.h"
#include "base/xml_unicode.h"
#include "base/xml_writer.h"

namespace fero {

namespace {

// Values in node descriptions are cut off beyond this length.
constexpr std::size_t kDescribedValueLength = 15;

void logAssertion(const Error& error) { log(error, u"Assertion failed", kLogError, u"assert"); }

// Every code unit up to 32, meaning space and the control characters, counts as blank at either
// end.
std::u16string trimmed(const std::u16string& text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && text[first] <= 32) ++first;
  while (last > first && text[last - 1] <= 32) --last;
  return text.substr(first, last - first);
}

}  // namespace

XmlNode::XmlNode(std::u16string name, std::optional<SourcePosition> position)
    : name_(std::move(name)), position_(std::move(position)) {
  // Text nodes are built through the tag constructor below, which skips this check because their
  // name starts with "<".
  if (!name_.empty() && name_[0] == u'<') {
    logAssertion(DataError(concat({"An ordinary XML node cannot have the name ", name_, ":\n"})));
  }
}

XmlNode::XmlNode(TextNodeTag, std::optional<SourcePosition> position)
    : name_(kXmlTextName), position_(std::move(position)) {}

XmlNode::~XmlNode() = default;

bool XmlNode::hasAttribute(std::u16string_view name) const { return attributes_.find(name) != attributes_.end(); }

std::optional<std::u16string> XmlNode::findAttribute(std::u16string_view name) const {
  auto found = attributes_.find(name);
  if (found == attributes_.end()) return std::nullopt;
  return found->second;
}

std::u16string XmlNode::getAttribute(std::u16string_view name, std::u16string_view defaultValue) const {
  auto found = attributes_.find(name);
  return found == attributes_.end() ? std::u16string(defaultValue) : found->second;
}

std::u16string XmlNode::requireAttribute(std::u16string_view name) const {
  auto found = attributes_.find(name);
  if (found != attributes_.end()) return found->second;
  // description() becomes the error's position part, so the message identifies the node that lacks
  // the attribute, for example "<module dstid=\"m1\"> at module.xml:2".
  throw ParseError(concat({"\nA '", name, "' attribute is required in this node:\n", toString()}), description());
}

void XmlNode::setAttribute(std::u16string name, std::u16string value) {
  // Names are unique keys; setting an existing name overwrites its value and still leaves one
  // entry.
  attributes_.insert_or_assign(std::move(name), std::move(value));
}

bool XmlNode::removeAttribute(std::u16string_view name) {
  auto found = attributes_.find(name);
  if (found == attributes_.end()) return false;
  attributes_.erase(found);
  return true;
}

void XmlNode::addChild(XmlNodePtr child) {
  if (!child) {
    DataError error(concat({"A missing XML node cannot be added to <", name_, ">"}));
    // The error is logged before it is thrown, so the misuse is recorded even if a caller catches
    // it; the null child is never stored.
    logAssertion(error);
    throw error;
  }
  children_.push_back(std::move(child));
}

XmlNodePtr XmlNode::addElement(std::u16string name) {
  auto child = std::make_shared<XmlNode>(std::move(name));
  children_.push_back(child);
  return child;
}

void XmlNode::addText(std::u16string text) { children_.push_back(std::make_shared<XmlText>(std::move(text))); }

XmlNodePtr XmlNode::getChild(std::u16string_view name, XmlNodePtr defaultNode) const {
  for (const XmlNodePtr& child : children_) {
    // Text children share the reserved name, but the isText test keeps them from matching even
    // when that name is requested.
    if (!child->isText() && child->name() == name) return child;
  }
  return defaultNode;
}

std::vector<XmlNodePtr> XmlNode::getChildren(std::optional<std::u16string_view> name) const {
  // Without a name, the whole child list is copied, text nodes included.
  if (!name) return children_;
  std::vector<XmlNodePtr> result;
  for (const XmlNodePtr& child : children_) {
    if (!child->isText() && child->name() == *name) result.push_back(child);
  }
  return result;
}

std::u16string XmlNode::text() const {
  std::u16string result;
  for (const XmlNodePtr& child : children_) {
    // Only direct text children are joined; text inside nested elements is left out.
    if (child->isText()) result += child->text();
  }
  return result;
}

std::u16string XmlNode::description(std::optional<std::u16string_view> attribute) const {
  std::u16string result = concat({"<", name_});
  if (auto id = findAttribute(u"dstid")) result += concat({" dstid=\"", *id, "\""});
  if (attribute) {
    std::u16string value = getAttribute(*attribute);
    result += concat({" ", *attribute, "="});
    // A value of up to 15 units is shown quoted and a longer one as "...": "0123456789abcdefg" has
    // 17 units, so it gives long=...
    result += value.size() <= kDescribedValueLength ? quoteAttributeValue(value) : u"...";
  }
  result += u">";
  if (position_) result += concat({" at ", position_->text()});
  return result;
}

std::u16string XmlNode::toString() const {
  std::u16string buffer;
  write(*this, 0, 0, buffer);
  // Trimming removes the line breaks and indentation the writer puts around the node; a text node
  // holding "  t  " becomes "t".
  return trimmed(buffer);
}

std::u16string XmlNode::toCompactString() const {
  std::u16string buffer;
  write(*this, kXmlLogForm, 0, buffer);
  return buffer;
}

XmlText::XmlText(std::u16string text, std::optional<SourcePosition> position)
    : XmlNode(TextNodeTag{}, std::move(position)), text_(std::move(text)) {}

bool isXmlName(std::u16string_view text) {
  // An empty string fails at once. The first unit must be a name start and every later unit a name
  // character, so "9a" and "a b" are both rejected.
  if (text.empty() || !isXmlNameStart(text[0])) return false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (!isXmlNameChar(text[i])) return false;
  }
  return true;
}

}  // namespace fero
