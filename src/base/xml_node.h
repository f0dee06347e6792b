// The XML element tree: elements with attributes and ordered children, text nodes, and the
// document that a whole parse produces. Settings, module descriptions, agreement records and the
// logging configuration are all held in this form.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/source_position.h"

namespace fero {

class XmlNode;
// Nodes are shared freely between trees; a child list holds pointers, never copies.
using XmlNodePtr = std::shared_ptr<XmlNode>;

// Name of every text node; element names never begin with "<".
inline constexpr char16_t kXmlTextName[] = u"<pcdata>";

class XmlNode {
 public:
  using Attributes = std::map<std::u16string, std::u16string, std::less<>>;

  // An element without attributes or children. A name beginning with "<" is a programming error,
  // which is logged; the node is made all the same.
  explicit XmlNode(std::u16string name, std::optional<SourcePosition> position = std::nullopt);
  virtual ~XmlNode();

  static XmlNodePtr create(std::u16string name) { return std::make_shared<XmlNode>(std::move(name)); }

  const std::u16string& name() const { return name_; }
  virtual bool isText() const { return false; }
  // A processing instruction is an element named "?" + target with one attribute "data".
  bool isProcessingInstruction() const { return !name_.empty() && name_[0] == u'?'; }
  // Where the element's "<" stood; absent for elements built in code.
  const std::optional<SourcePosition>& position() const { return position_; }

  const Attributes& attributes() const { return attributes_; }
  bool hasAttribute(std::u16string_view name) const;
  std::optional<std::u16string> findAttribute(std::u16string_view name) const;
  std::u16string getAttribute(std::u16string_view name, std::u16string_view defaultValue = u"") const;
  // The value, or a ParseError that shows this node.
  std::u16string requireAttribute(std::u16string_view name) const;
  // Replaces an existing value.
  void setAttribute(std::u16string name, std::u16string value);
  // Returns whether there was such an attribute.
  bool removeAttribute(std::u16string_view name);

  const std::vector<XmlNodePtr>& children() const { return children_; }
  // Appends a child; a missing child is a programming error, logged and raised as DataError.
  void addChild(XmlNodePtr child);
  // Appends a new element child and returns it.
  XmlNodePtr addElement(std::u16string name);
  // Appends a text child.
  void addText(std::u16string text);
  // The first element child with that name (text nodes never match), else the default.
  XmlNodePtr getChild(std::u16string_view name, XmlNodePtr defaultNode = nullptr) const;
  // All children with that name in document order; without a name, all children.
  std::vector<XmlNodePtr> getChildren(std::optional<std::u16string_view> name = std::nullopt) const;
  // The text of a text node; for an element, its text children joined.
  virtual std::u16string text() const;

  // "<name dstid=\"...\" attribute=value> at source:line", for messages about this node. With an
  // attribute name, that attribute and its value (up to 15 characters) are shown.
  std::u16string description(std::optional<std::u16string_view> attribute = std::nullopt) const;
  // The indented text form without surrounding blanks.
  std::u16string toString() const;
  // One line, "</>" end tags, bare safe values: for log lines.
  std::u16string toCompactString() const;

 protected:
  struct TextNodeTag {};
  XmlNode(TextNodeTag, std::optional<SourcePosition> position);

 private:
  std::u16string name_;
  Attributes attributes_;
  std::vector<XmlNodePtr> children_;
  std::optional<SourcePosition> position_;
};

// A run of character data or a CDATA section.
class XmlText : public XmlNode {
 public:
  explicit XmlText(std::u16string text, std::optional<SourcePosition> position = std::nullopt);
  bool isText() const override { return true; }
  const std::u16string& value() const { return text_; }
  std::u16string text() const override { return text_; }

 private:
  std::u16string text_;
};

// What a parse of a whole stream produced.
struct XmlDocument {
  std::vector<XmlNodePtr> nodes;
  // Attributes of the XML declaration; empty when there was none.
  XmlNode::Attributes declaration;
};

// Whether the text is a valid XML name: a letter, "_" or ":" first, then letters, marks, decimal
// digits, letter numbers, "-", ".", "_" or ":".
bool isXmlName(std::u16string_view text);

}  // namespace fero
