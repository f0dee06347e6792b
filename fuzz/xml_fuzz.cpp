// Parses arbitrary bytes as an XML document, with includes that read the same bytes again, and
// checks that whatever parses also prints as text that parses again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/error.h"
#include "base/xml_node.h"
#include "base/xml_reader.h"
#include "base/xml_writer.h"

namespace {

class SameBytesLoader : public fero::XmlIncludeLoader {
 public:
  explicit SameBytesLoader(std::string bytes) : bytes_(std::move(bytes)) {}
  fero::XmlIncludedFile load(const std::u16string& directory, const std::u16string& fileName) override {
    return {directory + u"/" + fileName, directory, bytes_};
  }

 private:
  std::string bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  SameBytesLoader loader(bytes);
  fero::XmlParseSettings settings;
  settings.baseDirectory = u"fuzz";
  settings.loader = &loader;
  // Smaller budgets keep each run short; the bounds themselves are what is exercised.
  settings.limits.maxEntityCharacters = 100'000;
  settings.limits.maxIncludedCharacters = 100'000;
  fero::XmlNodePtr root;
  try {
    auto source = fero::byteCharacterSource(bytes);
    root = fero::parseXml(fero::SourcePosition{u"fuzz.xml", 1}, *source, settings);
  } catch (const fero::ParseError&) {
    return 0;
  }
  const std::u16string printed[] = {root->toString(), root->toCompactString()};
  for (const std::u16string& text : printed) {
    try {
      fero::parseXml(text);
    } catch (const fero::ParseError& e) {
      std::abort();  // the writer produced text that the reader refuses
    }
  }
  return 0;
}
