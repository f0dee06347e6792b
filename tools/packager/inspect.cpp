/*
 * Prints a readable report of what an installer carries. It reads either a built program image or
 * a folder of raw resource files, and sends both through printResources. For an image, printImage
 * first reports the program's own layout, its signature, its version resource and its icon groups.
 * printResources then decodes the configuration and prints its header, languages, agreements and
 * extra programs. It then reads every payload entry to its end, printing each file's size, its
 * time and a SHA-256 of its data.
 */
#include "inspect.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>
#include <sstream>

#include "base/dates.h"
#include "base/utf8.h"
#include "package/compressed_payload_reader.h"
#include "package/package_config.h"
#include "package/payload.h"
#include "package/setup_config.h"
#include "package/payload_reader.h"
#include "package_source.h"
#include "package_writer.h"
#include "pe_resources.h"
#include "resource_section.h"
#include "sha256.h"
#include "stub_check.h"
#include "version_resource.h"
#include "registry/plugin_registration.h"

namespace fero::packager {

namespace fs = std::filesystem;

namespace {

std::string u8(const std::u16string& text) { return toUtf8(text); }

std::string flag(bool value) { return value ? "yes" : "no"; }

// kNoModificationTime marks an entry without a stored time, which is shown as the time of
// installing; any other value is printed as a UTC date followed by its raw number.
std::string timeText(std::int64_t modified) {
  if (modified == kNoModificationTime) return "(time of installing)";
  return u8(formatDate(modified, u"yyyy-MM-dd HH:mm:ss")) + " UTC (" + std::to_string(modified) + ")";
}

std::string readAll(const fs::path& file) { return readFileBytes(file); }

// Reports the stub's kind and sizes, whether a signature directory is present, and for each
// version and group-icon resource, its numbers; other resource types are skipped.
void printImage(std::string_view image, std::ostream& out) {
  const StubDescription stub = describeImage(image);
  out << "Image: " << stub.summary() << ", " << stub.imageSize << " bytes of memory, " << image.size() << " bytes\n";
  const PeLayout layout = readPeLayout(image);
  // Only the size of the security directory is examined: a non-zero size counts as signed, but the
  // signature itself is not checked here.
  const DataDirectory signature = dataDirectory(image, layout, kSecurityDirectory);
  out << "  signature: "
      << (signature.size != 0 ? "signed (" + std::to_string(signature.size) +
                                    " bytes of Authenticode signature; check it with osslsigncode verify)"
                              : std::string("not signed"))
      << "\n";
  // An image without a resource section ends the report after the signature line; the package
  // resources are looked up separately by inspect.
  std::optional<ResourceSection> section = findResourceSection(image, layout);
  if (!section) return;
  for (const Resource& resource : readResources(image, layout, *section)) {
    if (resource.type.id == kVersionResourceType) {
      const VersionResourceText version = decodeVersionResource(resource.data);
      // The language is printed as four hex digits, then the stream is set back to decimal and
      // space fill so that the version numbers and later counts print normally.
      out << "  version resource (language 0x" << std::hex << std::setw(4) << std::setfill('0') << resource.language
          << std::dec << std::setfill(' ') << "): file version " << versionText(version.fileVersion)
          << ", product version " << versionText(version.productVersion) << "\n";
      for (const auto& [key, value] : version.strings) out << "    " << u8(key) << ": " << u8(value) << "\n";
    } else if (resource.type.id == kGroupIconResourceType) {
      // The image count is read as the 16-bit value at offset 4 of the group data; data shorter
      // than 6 bytes shows 0 images instead of being read past its end.
      out << "  icon: group " << (resource.name.id ? std::to_string(*resource.name.id) : u8(resource.name.text)) << ", "
          << (resource.data.size() >= 6 ? ImageBytes(resource.data).u16(4) : 0) << " images\n";
    }
  }
}

}  // namespace

// Decodes the configuration first, so a malformed configuration fails before any payload is read.
// The payload is then read entry by entry, whichever its form.
void printResources(std::string_view configBytes, std::string_view payloadBytes, std::ostream& out, PayloadForm form) {
  PackageConfig config = decodePackageConfig(ByteArray::copyOf(configBytes));
  const ConfigHeader& header = config.header;
  out << "Configuration (resource 10800, " << configBytes.size() << " bytes)\n";
  out << "  group: \"" << u8(header.group) << "\"\n";
  out << "  launcher: " << u8(header.launcherExe) << "\n";
  out << "  after install: " << (header.afterInstall ? u8(*header.afterInstall) : "(none)") << "\n";
  out << "  default language: " << u8(header.defaultLanguage) << "\n";
  out << "  custom icon: " << flag(header.customIcon) << ", prompt after uninstall: "
      << flag(header.promptAfterUninstall) << ", Silverlight offer: " << flag(header.silverlightOffer) << "\n";
  out << "  settings:\n";
  for (const auto& [name, value] : header.settings) out << "    " << u8(name) << " = " << u8(value) << "\n";
  // The plug-in id is derived from the group and the web domain taken from the settings, so
  // changing either changes the printed id.
  const std::u16string domain = webDomain(header.settings);
  out << "  web domain: " << u8(domain) << " (plug-in id " << u8(pluginId(header.group, domain)) << ")\n";
  out << "  languages (" << config.languages.size() << "):\n";
  for (const LanguageRecord& language : config.languages) {
    out << "    " << std::left << std::setw(4) << u8(language.code) << " agreement " << std::setw(4)
        << u8(language.eulaLanguage) << " LANGIDs";
    for (std::uint16_t id : language.langIds) {
      // Each LANGID is right-aligned and zero-filled to four hex digits, then the stream goes back
      // to decimal, space fill and left alignment for the next column.
      out << " 0x" << std::hex << std::setw(4) << std::setfill('0') << std::right << id << std::dec
          << std::setfill(' ') << std::left;
    }
    out << ", " << language.messages.size() << " messages\n";
  }
  out << "  agreements (" << config.agreements.size() << "):\n";
  for (const AgreementRecord& agreement : config.agreements) {
    out << "    " << std::setw(4) << u8(agreement.eulaLanguage) << " " << std::setw(14) << u8(agreement.id) << " "
        << toUtf8(agreement.rtfText).size() << " bytes of RTF\n";
  }
  out << "  trust document: "
      << (config.trustDocument ? std::to_string(toUtf8(*config.trustDocument).size()) + " bytes" : "none") << "\n";
  out << "  shortcut name sets: " << config.shortcutNameSets.size() << "\n";
  out << "  extra programs:";
  for (const std::u16string& name : config.extraProgramNames) out << " " << u8(name);
  out << "\n";

  // Reading a compressed payload to its end checks its checksum too.
  FeroBuffer plain;
  // A compressed payload gets its own reader over a copy of the bytes; a plain one is read through
  // a BufferPayloadReader over plain, which is declared before the branch.
  std::unique_ptr<PayloadReader> payload;
  if (form == PayloadForm::compressed) {
    payload = std::make_unique<CompressedPayloadReader>(ByteArray::copyOf(payloadBytes));
  } else {
    plain = FeroBuffer(ByteArray::copyOf(payloadBytes));
    payload = std::make_unique<BufferPayloadReader>(plain);
  }
  // File lines are collected here rather than printed at once, because the payload heading before
  // them needs the file count and decoded size, known only after the last entry.
  std::ostringstream files;
  std::size_t count = 0;
  std::uint64_t decodedBytes = 0;
  while (std::optional<PayloadFile> next = payload->nextEntry()) {
    const PayloadFile& file = *next;
    // Adds each entry's encoded size: a 4-byte field, the UTF-8 name, an 8-byte and a 4-byte
    // field, and the data; a 5-byte name with 100 bytes of data adds 4+5+8+4+100 = 121.
    decodedBytes += 4 + toUtf8(file.name).size() + 8 + 4 + static_cast<std::uint64_t>(file.length);
    ++count;
    // The hash lets a release engineer compare what ships with the files that were meant to.
    Sha256 hash;
    // nextData is called until it returns an empty view, which also drains the entry before
    // nextEntry moves on; every chunk goes into the hash.
    for (std::string_view data = payload->nextData(); !data.empty(); data = payload->nextData()) hash.add(data);
    files << "  " << std::left << std::setw(36) << u8(file.name) << std::right << std::setw(11) << file.length
          << " bytes  " << timeText(file.modified) << "\n    sha256 " << hash.finish() << "\n";
  }
  if (form == PayloadForm::compressed) {
    // The ratio is the stored size over the decoded size; 500 stored bytes from 2000 decoded print
    // 25.0%. max with 1 keeps an empty payload from dividing by zero.
    out << "Payload (resource 10701, " << payloadBytes.size() << " bytes, zstd-compressed from " << decodedBytes
        << " bytes, " << std::fixed << std::setprecision(1) << 100.0 * payloadBytes.size() / std::max<std::uint64_t>(decodedBytes, 1)
        << "%, " << count << " files)\n" << files.str();
    return;
  }
  out << "Payload (resource 10700, " << payloadBytes.size() << " bytes, " << count << " files)\n" << files.str();
}

// A folder is told apart from an image by fs::is_directory; anything else is read whole as a
// program image.
void inspect(const std::string& path, std::ostream& out) {
  if (fs::is_directory(path)) {
    // The compressed payload file's presence alone chooses the form, so a folder holding both
    // payload files is shown with its compressed one.
    const bool compressed = fs::exists(fs::path(path) / kCompressedPayloadFile);
    printResources(readAll(fs::path(path) / kConfigFile),
                   readAll(fs::path(path) / (compressed ? kCompressedPayloadFile : kPayloadFile)), out,
                   compressed ? PayloadForm::compressed : PayloadForm::plain);
    return;
  }
  std::string image = readAll(path);
  try {
    printImage(image, out);
  } catch (const PackageError& error) {
    // Errors from reading the image's layout are thrown again with the path in front, so the
    // report names which file is malformed.
    throw PackageError(path + ": " + error.what());
  }
  std::optional<std::string_view> config = findRcData(image, kConfigResource);
  std::optional<std::string_view> compressed = findRcData(image, kCompressedPayloadResource);
  // When the image has both payload resources, the compressed one is used and the plain one is
  // ignored.
  std::optional<std::string_view> payload = compressed ? compressed : findRcData(image, kPayloadResource);
  // Both a configuration and one payload form are needed; either missing throws rather than
  // printing half a package.
  if (!config || !payload) throw PackageError(path + ": carries no package (resources 10800 and 10700 or 10701)");
  printResources(*config, *payload, out, compressed ? PayloadForm::compressed : PayloadForm::plain);
}

}  // namespace fero::packager
