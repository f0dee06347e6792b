// The XML reader: builds an element tree from text, bytes or any character source. A lenient,
// non-validating reader with an internal DTD subset (internal entities only), CDATA, comments,
// processing instructions, an include instruction, unquoted attribute values and "#" line
// comments inside tags. Malformed input raises ParseError naming the place.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/source_position.h"
#include "base/xml_node.h"

namespace fero {

// Bounds on the work one parse may do. XML reaches the installer from files that other programs
// write, so entity expansion, includes and nesting are all bounded; a document beyond a bound
// fails with a ParseError naming it. The defaults lie far above what any real document needs.
struct XmlLimits {
  // Characters read from entity replacement texts, over all nesting levels together.
  std::size_t maxEntityCharacters = 1'000'000;
  // Entity references inside entity replacement texts.
  int maxEntityDepth = 32;
  // Includes inside included files.
  int maxIncludeDepth = 16;
  // Characters read from included files, all of them together.
  std::size_t maxIncludedCharacters = 4'000'000;
  // Elements inside elements, counted through entities and includes.
  int maxElementDepth = 256;
};

// A file read for an include instruction.
struct XmlIncludedFile {
  std::u16string name;       // names the file in positions
  std::u16string directory;  // base directory for the includes inside it
  std::string bytes;         // decoded with encoding detection
};

// Reads the files that include instructions name, so the reader itself does no file I/O.
class XmlIncludeLoader {
 public:
  virtual ~XmlIncludeLoader() = default;
  // The file `fileName` resolved against `directory`; raises an InputOutputError when it cannot
  // be read.
  virtual XmlIncludedFile load(const std::u16string& directory, const std::u16string& fileName) = 0;
};

// Delivers the characters of a document as UTF-16 units.
class XmlCharacterSource {
 public:
  static constexpr int kEnd = -1;
  virtual ~XmlCharacterSource() = default;
  // The next unit, or kEnd. Malformed input raises ParseError without position.
  virtual int read() = 0;
  // Whether an encoding declaration may still change the decoding.
  virtual bool canSwitch() const { return false; }
  // Applies an encoding declaration; raises UnsupportedEncodingError for an unknown name.
  virtual void switchTo(std::u16string_view encoding) { (void)encoding; }
};

std::unique_ptr<XmlCharacterSource> textCharacterSource(std::u16string text);
// Bytes in UTF-8, UTF-16 or UTF-32, told apart by byte-order marks and zero bytes; an encoding
// declaration can still switch 7-bit input to another charset.
std::unique_ptr<XmlCharacterSource> byteCharacterSource(std::string bytes);

struct XmlParseSettings {
  // Directory that include instructions are resolved against; without one, includes fail.
  std::optional<std::u16string> baseDirectory;
  XmlIncludeLoader* loader = nullptr;
  XmlLimits limits;
};

// Source name of documents parsed from text or bytes.
inline constexpr char16_t kUnspecifiedXmlStream[] = u"Unspecified XML stream";

// Each returns the document's single top-level element.
XmlNodePtr parseXml(std::u16string_view text);
XmlNodePtr parseXml(std::string_view bytes);
XmlNodePtr parseXml(const SourcePosition& start, XmlCharacterSource& source, const XmlParseSettings& settings = {});
// Reads `fileName` in `directory` through the loader; its includes are resolved beside it.
XmlNodePtr parseXmlFile(XmlIncludeLoader& loader, const std::u16string& directory, const std::u16string& fileName,
                        const XmlLimits& limits = {});

// The whole stream: every top-level node and the XML declaration.
XmlDocument parseXmlDocument(const SourcePosition& start, XmlCharacterSource& source,
                             const XmlParseSettings& settings = {});

}  // namespace fero
