/*
 * Reads a program image's three-level resource tree (type, name, language) into a flat list of
 * resources, and lays out a new resource section from such a list. Reading walks the root table
 * into each type's name table and each name's language table, then turns every leaf data entry's
 * address into a slice of the file through the section table. Laying out sorts the list into the
 * loader's order and groups it back into a tree. It then sizes the directory tables, the 16-byte
 * data entries and the name strings that together make `head`, and writes the tables breadth first
 * while giving each resource's bytes an 8-byte aligned offset after the head. The counting pass
 * and the writing pass must walk types and names in the same order, or tables land where nothing
 * was counted.
 */
#include "resource_section.h"

#include <algorithm>
#include <map>

#include "package_source.h"
#include "package_writer.h"

namespace fero::packager {

namespace {

// In a directory entry the high bit marks the name field as an offset to a string, and the target
// field as an offset to another table rather than to a data entry; the remaining bits are offsets
// from the tree's root.
constexpr std::uint32_t kHighBit = 0x80000000;
// No program carries more; a tree claiming more is malformed (its entries may point at each other).
constexpr std::size_t kMostResources = 65536;

// Alignment must be nonzero; e.g. alignUp(13, 8) = 16 and alignUp(16, 8) = 16.
std::uint64_t alignUp(std::uint64_t value, std::uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// Where the bytes at `rva` lie in the file; they must lie in a section's raw data.
std::uint64_t fileOffset(const PeLayout& layout, std::uint32_t rva, std::uint32_t size) {
  for (const PeSection& section : layout.sections) {
    // The 64-bit sum keeps rva + size from wrapping, and the range is checked against rawSize
    // rather than the virtual size, so bytes that exist only in memory are refused.
    if (rva >= section.virtualAddress && std::uint64_t{rva} + size <= std::uint64_t{section.virtualAddress} + section.rawSize) {
      return section.rawOffset + (rva - section.virtualAddress);
    }
  }
  ImageBytes::bad("resource data outside the sections' file data");
}

// One 8-byte directory entry as stored, with both fields keeping their high bits.
struct Entry {
  std::uint32_t name, target;
};

std::vector<Entry> entriesOf(const ImageBytes& image, std::uint64_t directory) {
  std::vector<Entry> entries;
  // A table's header is 16 bytes and holds the named count at 12 and the numbered count at 14;
  // e.g. with 2 named and 3 numbered entries, the five entries sit at directory + 16 through
  // directory + 48.
  const std::uint32_t count = image.u16(directory + 12) + image.u16(directory + 14);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t at = directory + 16 + 8ull * i;
    entries.push_back({image.u32(at), image.u32(at + 4)});
  }
  return entries;
}

ResourceName nameOf(const ImageBytes& image, std::uint64_t root, std::uint32_t name) {
  if (!(name & kHighBit)) return ResourceName{name, {}};
  // The low bits give the offset from the root to a 16-bit count of UTF-16 units, followed by that
  // many units with no terminator.
  const std::uint64_t at = root + (name & ~kHighBit);
  const std::uint32_t length = image.u16(at);
  std::u16string text;
  for (std::uint32_t i = 0; i < length; ++i) text += static_cast<char16_t>(image.u16(at + 2 + 2ull * i));
  return ResourceName{std::nullopt, text};
}

std::uint64_t subdirectory(std::uint64_t root, const Entry& entry) {
  // The type and name levels must lead to tables; a data entry at those levels is malformed.
  if (!(entry.target & kHighBit)) ImageBytes::bad("a resource type or name is not a directory");
  return root + (entry.target & ~kHighBit);
}

// Named entries come first, ordered by their text without regard to the case of ASCII letters;
// numbered entries follow in ascending order, as the loader's search expects.
std::u16string folded(std::u16string text) {
  // Only ASCII a to z are folded; every other unit compares by its code value.
  for (char16_t& c : text) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return text;
}
// Used for both types and names: any text sorts before any number, numbers compare numerically,
// and texts compare folded, with the exact text breaking ties so that "PNG" comes before "png" and
// the order stays strict.
bool before(const ResourceName& a, const ResourceName& b) {
  if (a.id.has_value() != b.id.has_value()) return !a.id.has_value();
  if (a.id) return *a.id < *b.id;
  const std::u16string fa = folded(a.text), fb = folded(b.text);
  return fa != fb ? fa < fb : a.text < b.text;
}

}  // namespace

// The size comes from the package resource when one is set, otherwise from the viewed bytes.
std::uint64_t Resource::size() const { return package ? package->size() : data.size(); }

std::uint64_t ResourceSectionImage::Piece::size() const { return package ? package->size() : data.size(); }

std::optional<ResourceSection> findResourceSection(std::string_view image, const PeLayout& layout) {
  const DataDirectory directory = dataDirectory(image, layout, kResourceDirectory);
  // An address of zero in the resource data directory means the image has no resources.
  if (directory.address == 0) return std::nullopt;
  for (std::size_t i = 0; i < layout.sections.size(); ++i) {
    if (layout.sections[i].holds(directory.address)) return ResourceSection{i, directory.address};
  }
  ImageBytes::bad("the resource directory lies in no section");
}

std::vector<Resource> readResources(std::string_view bytes, const PeLayout& layout, const ResourceSection& found) {
  const ImageBytes image(bytes);
  const PeSection& section = layout.sections[found.index];
  // The file offset of the root table; every subdirectory, string and data entry offset in the
  // tree is added to it.
  const std::uint64_t root = section.rawOffset + (found.directoryRva - section.virtualAddress);
  std::vector<Resource> resources;
  for (const Entry& type : entriesOf(image, root)) {
    const std::uint64_t names = subdirectory(root, type);
    for (const Entry& name : entriesOf(image, names)) {
      const std::uint64_t languages = subdirectory(root, name);
      for (const Entry& language : entriesOf(image, languages)) {
        // Languages are the leaf level, so a table here would make a fourth level.
        if (language.target & kHighBit) ImageBytes::bad("a resource language is a directory");
        // A data entry is 16 bytes, with the RVA at 0, the size at 4 and the code page at 8.
        const std::uint64_t entry = root + language.target;
        const std::uint32_t rva = image.u32(entry), size = image.u32(entry + 4);
        // The check runs before each push, so the list never grows past kMostResources and the
        // next leaf raises.
        if (resources.size() == kMostResources) ImageBytes::bad("too many resources");
        // The language keeps its low bits only, and the data is a slice of `bytes` itself, so the
        // result must not outlive them.
        resources.push_back(Resource{nameOf(image, root, type.name), nameOf(image, root, name.name),
                                     language.name & ~kHighBit, image.u32(entry + 8),
                                     image.slice(fileOffset(layout, rva, size), size), nullptr});
      }
    }
  }
  return resources;
}

ResourceSectionImage layOutResources(std::vector<Resource> resources, std::uint32_t rva) {
  // Sorting by type, then name, then language makes every group and every duplicate adjacent,
  // which is all the grouping loop below relies on.
  std::stable_sort(resources.begin(), resources.end(), [](const Resource& a, const Resource& b) {
    if (!(a.type == b.type)) return before(a.type, b.type);
    if (!(a.name == b.name)) return before(a.name, b.name);
    return a.language < b.language;
  });
  // The tree: types, their names, and the resources (languages) under each name.
  struct Name {
    ResourceName name;
    std::vector<const Resource*> languages;
  };
  struct Type {
    ResourceName type;
    std::vector<Name> names;
  };
  std::vector<Type> types;
  for (const Resource& resource : resources) {
    if (types.empty() || !(types.back().type == resource.type)) types.push_back(Type{resource.type, {}});
    std::vector<Name>& names = types.back().names;
    if (names.empty() || !(names.back().name == resource.name)) names.push_back(Name{resource.name, {}});
    // After the sort a duplicate directly follows its twin, so comparing with the previous
    // language catches every one.
    if (!names.back().languages.empty() && names.back().languages.back()->language == resource.language) {
      throw PackageError("two resources with the same type, name and language");
    }
    names.back().languages.push_back(&resource);
  }

  // Directory tables first (breadth first), then the data entries, the names and the data.
  auto tableSize = [](std::size_t entries) { return 16 + 8 * entries; };
  // Sums the root table, one table per type and one per name; e.g. one type whose two names hold 1
  // and 2 languages gives 24 + 32 + 24 + 32 = 112, and its 3 data entries then end at 160.
  std::uint64_t directories = tableSize(types.size());
  for (const Type& type : types) {
    directories += tableSize(type.names.size());
    for (const Name& name : type.names) directories += tableSize(name.languages.size());
  }
  const std::uint64_t dataEntries = directories;
  std::uint64_t end = dataEntries + 16 * resources.size();
  // Keyed by the address of each ResourceName inside `types`, which stays unchanged from here on,
  // so equal texts under different types still get separate strings.
  std::map<const ResourceName*, std::uint64_t> nameOffsets;
  // A text name takes a 2-byte count plus 2 bytes per unit, e.g. 10 bytes for "zeta"; numbers take
  // no space.
  auto placeName = [&](const ResourceName& name) {
    if (name.id) return;
    nameOffsets[&name] = end;
    end += 2 + 2 * name.text.size();
  };
  for (const Type& type : types) {
    placeName(type.type);
    for (const Name& name : type.names) placeName(name.name);
  }
  ResourceSectionImage section;
  // Zero-filled so that the tables' reserved fields stay zero.
  section.head.assign(end, '\0');
  std::string& head = section.head;
  for (const auto& [name, offset] : nameOffsets) {
    putU16(head, offset, static_cast<std::uint32_t>(name->text.size()));
    for (std::size_t i = 0; i < name->text.size(); ++i) putU16(head, offset + 2 + 2 * i, name->text[i]);
  }

  std::uint64_t nextTable = 0, nextData = dataEntries;
  // Writes a table's two counts at the next free table offset and moves past its entries; the
  // order of calls alone decides where each table lands.
  auto table = [&](std::size_t named, std::size_t numbered) {
    const std::uint64_t at = nextTable;
    putU16(head, at + 12, static_cast<std::uint32_t>(named));
    putU16(head, at + 14, static_cast<std::uint32_t>(numbered));
    nextTable += tableSize(named + numbered);
    return at;
  };
  auto nameField = [&](const ResourceName& name) {
    // Name offsets are counted from the start of the section, which is the tree's root, as the
    // reader's nameOf expects.
    return name.id ? *name.id : static_cast<std::uint32_t>(nameOffsets.at(&name)) | kHighBit;
  };
  auto countNamed = [](const auto& list, auto nameOf) {
    return static_cast<std::size_t>(std::count_if(list.begin(), list.end(), [&](const auto& e) { return !nameOf(e).id; }));
  };
  // The data starts after the head rounded up to 8, and each piece moves the next one to its own
  // 8-byte boundary; e.g. a head ending at 170 puts the first data at 176, and 10 bytes there put
  // the next piece at 192.
  std::uint64_t dataEnd = alignUp(end, 8);
  auto placeData = [&](const Resource& resource) {
    const std::uint64_t entry = nextData;
    nextData += 16;
    // A data entry holds an address in the image, not an offset in the section, hence `rva` is
    // added.
    putU32(head, entry, static_cast<std::uint32_t>(rva + dataEnd));
    if (resource.size() > 0xFFFFFFFF) throw PackageError("a resource larger than a program image can be");
    putU32(head, entry + 4, static_cast<std::uint32_t>(resource.size()));
    putU32(head, entry + 8, resource.codePage);
    // A piece keeps the resource's view and package pointer, so the caller's bytes must outlive
    // the returned image.
    section.pieces.push_back({dataEnd, resource.data, resource.package});
    dataEnd = alignUp(dataEnd + resource.size(), 8);
    return entry;
  };

  // Tables are written in the order their sizes were counted, so each lands where counted.
  const std::size_t namedTypes = countNamed(types, [](const Type& t) { return t.type; });
  // The root table is written first at offset 0, then every type table in type order, then each
  // name's language table, which is the order the counting loop summed them in.
  const std::uint64_t root = table(namedTypes, types.size() - namedTypes);
  std::vector<std::uint64_t> typeTables;
  for (std::size_t t = 0; t < types.size(); ++t) {
    const std::size_t named = countNamed(types[t].names, [](const Name& n) { return n.name; });
    const std::uint64_t at = table(named, types[t].names.size() - named);
    // Named types were sorted first, so entry t of the root table matches the named and numbered
    // counts just written.
    putU32(head, root + 16 + 8 * t, nameField(types[t].type));
    putU32(head, root + 20 + 8 * t, static_cast<std::uint32_t>(at) | kHighBit);
    typeTables.push_back(at);
  }
  for (std::size_t t = 0; t < types.size(); ++t) {
    for (std::size_t n = 0; n < types[t].names.size(); ++n) {
      const Name& name = types[t].names[n];
      // A language table has only numbered entries.
      const std::uint64_t at = table(0, name.languages.size());
      putU32(head, typeTables[t] + 16 + 8 * n, nameField(name.name));
      putU32(head, typeTables[t] + 20 + 8 * n, static_cast<std::uint32_t>(at) | kHighBit);
      for (std::size_t l = 0; l < name.languages.size(); ++l) {
        putU32(head, at + 16 + 8 * l, name.languages[l]->language);
        // Data entries and data are handed out in this same walk, so both follow the sorted order.
        putU32(head, at + 20 + 8 * l, static_cast<std::uint32_t>(placeData(*name.languages[l])));
      }
    }
  }
  // The end of the last piece rounded up to 8, or the head rounded up when there are no resources.
  section.size = dataEnd;
  if (std::uint64_t{rva} + section.size > 0xFFFFFFFF) throw PackageError("the resources do not fit into a program image");
  return section;
}

}  // namespace fero::packager
