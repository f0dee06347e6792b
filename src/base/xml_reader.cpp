/*
 * Parses XML from a stream of UTF-16 units into XmlNode trees. A Reader wraps one
 * XmlCharacterSource with one unit of lookahead, turns CR and CRLF into LF, and tracks line and
 * column. parseContent descends recursively, dispatching on "&" and "<" to entities, comments,
 * CDATA, declarations, processing instructions, elements and end tags. Entity texts and included
 * files are read by nested Readers that share one ParseState, so definitions, size counters and
 * depth limits apply to the whole parse. Text gathers in a Collector until markup turns it into a
 * node. Beyond standard XML, "#" starts a line comment inside tags, and attribute values may be
 * unquoted.
 */
#include "base/xml_reader.h"

#include <exception>
#include <map>
#include <utility>
#include <vector>

#include "base/codecs.h"
#include "base/error.h"
#include "base/utf8.h"
#include "base/values.h"
#include "base/xml_unicode.h"

namespace fero {

namespace {

constexpr int kEnd = XmlCharacterSource::kEnd;


// Only these four units count as blanks in markup, whereas trimmed below treats every unit up to
// 32 as blank.
bool isBlank(int c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::u16string trimmed(std::u16string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && text[first] <= 32) ++first;
  while (last > first && text[last - 1] <= 32) --last;
  return std::u16string(text.substr(first, last - first));
}

// One character in single quotes, escaped as string literals are, for positions in messages.
std::u16string quotedCharacter(int c) {
  static const char16_t kHex[] = u"0123456789abcdef";
  std::u16string result = u"'";
  if (c == u'\t') {
    result += u"\\t";
  } else if (c == u'\n') {
    result += u"\\n";
  } else if (c == u'\r') {
    result += u"\\r";
  } else if (c == u'\'' || c == u'\\') {
    result += u'\\';
    result += static_cast<char16_t>(c);
  } else if (c > u'~' || !isPrintable(static_cast<char32_t>(c))) {
    result += u"\\u";
    for (int shift = 12; shift >= 0; shift -= 4) result += kHex[(c >> shift) & 15];
  } else {
    result += static_cast<char16_t>(c);
  }
  return concat({result, "'"});
}

class TextSource : public XmlCharacterSource {
 public:
  explicit TextSource(std::u16string text) : text_(std::move(text)) {}
  // Returns kEnd once the text is used up, and keeps returning it on every later call.
  int read() override { return next_ < text_.size() ? text_[next_++] : kEnd; }

 private:
  std::u16string text_;
  std::size_t next_ = 0;
};

class ByteSourceAdapter : public XmlCharacterSource {
 public:
  explicit ByteSourceAdapter(std::string bytes)
      : bytes_(std::move(bytes)), source_(bytes_), decoder_(autoDetectDecoder(source_)) {}
  ByteSourceAdapter(const ByteSourceAdapter&) = delete;
  ByteSourceAdapter& operator=(const ByteSourceAdapter&) = delete;

  int read() override {
    int unit = decoder_->read();
    return unit == kEndOfInput ? kEnd : unit;
  }
  bool canSwitch() const override { return decoder_->canSwitch(); }
  void switchTo(std::u16string_view encoding) override {
    // When the decoder returns no replacement, the current decoder stays in place.
    if (auto replacement = decoder_->switchTo(encoding)) decoder_ = std::move(replacement);
  }

 private:
  std::string bytes_;
  MemoryByteSource source_;
  std::unique_ptr<ByteDecoder> decoder_;
};

// Predefined entities stand for a single character; defined entities keep their text, which is
// parsed again at every use.
struct Entity {
  bool isCharacter = false;
  char16_t character = 0;
  std::u16string text;
};

// What every reader of one parse shares: entities, the loader, and the bounded counters.
struct ParseState {
  // The counters live here rather than in a Reader, so every expansion of an entity and every
  // included file counts against the same limits.
  std::map<std::u16string, Entity, std::less<>> entities;
  XmlIncludeLoader* loader = nullptr;
  XmlLimits limits;
  std::size_t entityCharacters = 0;
  std::size_t includedCharacters = 0;
  int entityDepth = 0;
  int includeDepth = 0;
  int elementDepth = 0;
};

enum class ReaderKind { kDocument, kEntity, kInclude };

class Reader {
 public:
  Reader(XmlCharacterSource& source, SourcePosition position, ParseState& state, ReaderKind kind,
         std::optional<std::u16string> baseDirectory)
      : source_(source), position_(std::move(position)), state_(state), kind_(kind),
        baseDirectory_(std::move(baseDirectory)) {
    // Primes the one-unit lookahead, so constructing a Reader already reads from its source.
    next_ = readNormalised();
  }

  int next() const { return next_; }
  ParseState& state() { return state_; }
  XmlCharacterSource& source() { return source_; }
  const SourcePosition& position() const { return position_; }
  const std::optional<std::u16string>& baseDirectory() const { return baseDirectory_; }

  // At the end of input this returns kEnd and stays there; line and column advance only for real
  // characters.
  int consume() {
    last_ = next_;
    consumedAny_ = true;
    if (next_ != kEnd) {
      countCharacter();
      if (next_ == u'\n') {
        ++position_.line;
        column_ = 1;
      } else {
        ++column_;
      }
      next_ = readNormalised();
    }
    return last_;
  }

  void expect(char16_t expected, std::u16string_view context) {
    // The unit is consumed even when it does not match, so the message's position shows the
    // offending character, as in "Expected '>' after <a...".
    if (consume() != expected) {
      throw error(concat({"Expected '", std::u16string_view(&expected, 1), "' after ", context}));
    }
  }

  // The last consumed character and "name:line:column".
  std::u16string positionText() const {
    std::u16string result;
    // The prefix names the last consumed unit, as in "'x' at module.xml:3:7"; it is left out
    // before anything has been consumed and when the lookahead unit is 0.
    if (consumedAny_ && next_ != 0) result = concat({(last_ == kEnd ? u"<EOF>" : quotedCharacter(last_)), " at "});
    return concat({result, position_.text(), ":", toDecimal(column_)});
  }

  ParseError error(TextPart message) const { return ParseError(concat({message}), positionText()); }

  // A name, then (unless told otherwise) the blanks and comments after it.
  std::u16string name(bool skipAfter = true) {
    if (next_ == kEnd || !isXmlNameStart(static_cast<char32_t>(next_))) throw error("An XML name was expected here");
    std::u16string result(1, static_cast<char16_t>(consume()));
    while (next_ != kEnd && isXmlNameChar(static_cast<char32_t>(next_))) result += static_cast<char16_t>(consume());
    if (skipAfter) skipBlanksAndComments();
    return result;
  }

  void skipBlanksAndComments() {
    for (;;) {
      if (isBlank(next_)) {
        consume();
      } else if (next_ == u'#') {
        skipLine();
      } else if (next_ == u'<') {
        SourcePosition start = position_;
        consume();
        expect(u'!', u"<...<");
        expect(u'-', u"<!");
        expect(u'-', u"<!-");
        skipCommentBody(start);
      } else {
        return;
      }
    }
  }

  void skipLine() {
    while (next_ != kEnd && consume() != u'\n') {
    }
  }

  // After "<!--": up to and including "-->".
  void skipCommentBody(const SourcePosition& start) {
    for (;;) {
      int c = consume();
      if (c == kEnd) throw unterminated("XML comment", start);
      // The first "--" ends the comment and must be followed by ">", so a comment can never
      // contain "--".
      if (c == u'-' && next_ == u'-') {
        consume();
        expect(u'>', u"<!--...--");
        return;
      }
    }
  }

  static ParseError unterminated(TextPart what, const SourcePosition& start) {
    return ParseError(concat({what, " does not termintate until EOF"}), start.text());
  }

 private:
  int readNormalised() {
    int c = readRaw();
    // Both CR LF and a lone CR become LF; the unit after a lone CR, even kEnd, is held in pending_
    // and returned by the next read.
    if (c == u'\r') {
      int following = readRaw();
      if (following != u'\n') pending_ = following;
      return u'\n';
    }
    return c;
  }

  int readRaw() {
    if (pending_) {
      int c = *pending_;
      pending_.reset();
      return c;
    }
    try {
      return source_.read();
    } catch (const ParseError& e) {
      // A source error that already carries a position passes through unchanged; one without a
      // position gets this reader's position.
      if (e.position()) throw;
      throw error(e.message());
    }
  }

  void countCharacter() {
    // Counts are cumulative across all readers of the kind. With a limit of 1000, expansions that
    // together consume 1001 characters fail on the 1001st; the document's own reader is never
    // counted.
    if (kind_ == ReaderKind::kEntity && ++state_.entityCharacters > state_.limits.maxEntityCharacters) {
      throw error(concat({"XML entity expansion exceeds ",
                          toDecimal(static_cast<std::int64_t>(state_.limits.maxEntityCharacters)), " characters"}));
    }
    if (kind_ == ReaderKind::kInclude && ++state_.includedCharacters > state_.limits.maxIncludedCharacters) {
      throw error(concat({"XML includes exceed ",
                          toDecimal(static_cast<std::int64_t>(state_.limits.maxIncludedCharacters)), " characters"}));
    }
  }

  XmlCharacterSource& source_;
  SourcePosition position_;
  ParseState& state_;
  ReaderKind kind_;
  std::optional<std::u16string> baseDirectory_;
  int column_ = 0;
  int next_ = kEnd;
  int last_ = kEnd;
  bool consumedAny_ = false;
  std::optional<int> pending_;
};

// Raises the counter for the life of one nested construct, failing beyond its bound.
class DepthGuard {
 public:
  DepthGuard(Reader& reader, int& depth, int limit, std::u16string_view what) : depth_(depth) {
    // The check comes before the increment, so a limit of 3 allows three nested levels and the
    // fourth fails. The destructor undoes the count even when parsing throws.
    if (depth_ >= limit) {
      throw reader.error(concat({"XML ", what, " nest deeper than ", toDecimal(limit), " levels"}));
    }
    ++depth_;
  }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int& depth_;
};

// The nodes of one content run, and the text not yet made into a node.
struct Collector {
  std::vector<XmlNodePtr> nodes;
  std::u16string text;
  std::optional<SourcePosition> textStart;

  // Blanks are appended to text without calling this, so a run made only of blanks never sets
  // textStart and is dropped by flush; whitespace between elements produces no node.
  void startText(const SourcePosition& position) {
    if (!textStart) textStart = position;
  }
  void flush() {
    // A run that did set textStart keeps its blanks: in "<r> a </r>" the node holds " a " at the
    // position of "a".
    if (textStart) nodes.push_back(std::make_shared<XmlText>(text, textStart));
    text.clear();
    textStart.reset();
  }
  void add(XmlNodePtr node) {
    // Flushing first keeps any pending text ahead of the node, in document order.
    flush();
    nodes.push_back(std::move(node));
  }
};

void appendCodePoint(std::u16string& text, char32_t code) {
  // A code point above 0xFFFF becomes a surrogate pair: 0x1F600 minus 0x10000 is 0xF600, which
  // gives 0xD83D followed by 0xDE00.
  if (code > 0xFFFF) {
    code -= 0x10000;
    text += static_cast<char16_t>(0xD800 + (code >> 10));
    text += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
  } else {
    text += static_cast<char16_t>(code);
  }
}

int digitValue(int c, int radix) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (radix == 16 && c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (radix == 16 && c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// After "&#": the referenced code point, up to and including ";".
char32_t characterReference(Reader& reader) {
  int radix = 10;
  // Only a lowercase "x" marks hex, so "&#65;" and "&#x41;" both give 0x41, while "&#X41;" fails
  // in expect.
  if (digitValue(reader.next(), 10) < 0) {
    reader.expect(u'x', u"&#");
    radix = 16;
  }
  std::u16string digits;
  char32_t code = 0;
  for (int digit; (digit = digitValue(reader.next(), radix)) >= 0;) {
    digits += static_cast<char16_t>(reader.consume());
    // Past the last code point the value could only wrap around into a wrong character.
    if (code > 0x10FFFF) continue;
    code = code * static_cast<char32_t>(radix) + static_cast<char32_t>(digit);
  }
  reader.expect(u';', u"&#xxx");
  // Digits are still consumed after the value passes the limit, so the message quotes the whole
  // reference; "&#x110000;" ends up here.
  if (code > 0x10FFFF) {
    throw reader.error(
        concat({"Character reference &#", radix == 16 ? u"x" : u"", digits, "; is not a Unicode code point"}));
  }
  return code;
}

const Entity* findEntity(Reader& reader, const std::u16string& name) {
  auto found = reader.state().entities.find(name);
  // Null when the name was never defined; otherwise a pointer into the shared entity map.
  return found == reader.state().entities.end() ? nullptr : &found->second;
}

// Characters of an attribute value up to the closing quote, or to the end of an entity's text
// when quote is kEnd.
void readAttributeText(Reader& reader, int quote, std::u16string& value);

// After "&" inside an attribute value.
void attributeReference(Reader& reader, std::u16string& value) {
  if (reader.next() == u'#') {
    reader.consume();
    appendCodePoint(value, characterReference(reader));
    return;
  }
  std::u16string name = reader.name();
  reader.expect(u';', concat({"&", name}));
  const Entity* entity = findEntity(reader, name);
  // Attribute values accept only defined entities; any other name is refused with this message.
  if (entity == nullptr) throw reader.error(u"External entities not allowed in attributes");
  if (entity->isCharacter) {
    value += entity->character;
    return;
  }
  ParseState& state = reader.state();
  DepthGuard depth(reader, state.entityDepth, state.limits.maxEntityDepth, u"entity references");
  TextSource source(entity->text);
  // The nested reader starts at the reference's position and stops at the end of the entity text,
  // because kEnd is passed as the closing quote. References inside the text recurse under the
  // depth guard above.
  Reader nested(source, reader.position(), state, ReaderKind::kEntity, reader.baseDirectory());
  readAttributeText(nested, kEnd, value);
}

void readAttributeText(Reader& reader, int quote, std::u16string& value) {
  for (;;) {
    int c = reader.next();
    // With kEnd as the quote, this matches at the end of the entity text, where consume does
    // nothing.
    if (c == quote) {
      reader.consume();
      return;
    }
    if (c == kEnd) {
      throw ParseError(
          concat({std::u16string(1, static_cast<char16_t>(quote)), "-delimited string does not termintate until EOF"}),
          reader.positionText());
    }
    reader.consume();
    if (c == u'&') {
      attributeReference(reader, value);
    } else if (c == u'<') {
      // A ">" is allowed in values and only "<" must be escaped; line breaks stay as LF, since
      // values are not normalised.
      throw reader.error(u"< must be escaped as &lt; in attribute strings");
    } else {
      value += static_cast<char16_t>(c);
    }
  }
}

std::u16string attributeValue(Reader& reader) {
  reader.skipBlanksAndComments();
  std::u16string value;
  int first = reader.next();
  if (first == u'>') throw reader.error(u"String expected");
  if (first == u'"' || first == u'\'') {
    reader.consume();
    readAttributeText(reader, first, value);
  } else {
    // An unquoted value ends at a blank, "/", a quote, "=", "&" or ">". In <a x=1/> the value is
    // "1", and "x=/>" gives an empty value.
    static constexpr std::u16string_view kEndsUnquoted = u" /\"'=&\t\r\n>";
    for (int c; (c = reader.next()) != kEnd && kEndsUnquoted.find(static_cast<char16_t>(c)) == std::u16string_view::npos;) {
      if (c == u'<') {
        reader.consume();
        throw reader.error(u"< must be escaped as &lt; in attribute strings");
      }
      value += static_cast<char16_t>(reader.consume());
    }
  }
  reader.skipBlanksAndComments();
  return value;
}

void readAttributes(Reader& reader, XmlNode::Attributes& attributes) {
  // Stops at the first unit that cannot start a name, such as "/", ">" or "?", and leaves it for
  // the caller.
  for (int c; (c = reader.next()) != kEnd && (isUnicodeLetter(static_cast<char32_t>(c)) || c == u'_' || c == u':');) {
    std::u16string name = reader.name();
    reader.expect(u'=', u"attribute name");
    std::u16string value = attributeValue(reader);
    // Duplicates are found only after the value has been read, and the message carries just the
    // reader's source and line, with no column.
    if (attributes.find(name) != attributes.end()) {
      throw ParseError(concat({"\n", name, " attribute multiply defined"}), reader.position().text());
    }
    attributes.emplace(std::move(name), std::move(value));
  }
}

// After "<!DOCTYPE name [": entity definitions up to the "]".
void internalSubset(Reader& reader) {
  SourcePosition start = reader.position();
  for (;;) {
    // Blanks and "#" lines are skipped by hand, because skipBlanksAndComments would take every "<"
    // as the start of a comment.
    for (;;) {
      int c = reader.next();
      if (c == kEnd) throw Reader::unterminated("Internal DTD fragment", start);
      if (isBlank(c)) {
        reader.consume();
      } else if (c == u'#') {
        reader.skipLine();
      } else {
        break;
      }
    }
    // Anything other than "<" ends the subset, and the caller then expects "]".
    if (reader.next() != u'<') return;
    SourcePosition declarationStart = reader.position();
    reader.consume();
    reader.expect(u'!', u"<");
    if (reader.next() == u'-') {
      reader.expect(u'-', u"<!");
      reader.expect(u'-', u"<!-");
      reader.skipCommentBody(declarationStart);
      continue;
    }
    std::u16string keyword = reader.name();
    if (keyword != u"ENTITY") throw reader.error(concat({"<!", keyword, "...> is not supported."}));
    std::u16string name = reader.name();
    int quote = reader.next();
    if (quote != u'"' && quote != u'\'') throw reader.error(u"External entities are not supported");
    reader.consume();
    Entity entity;
    for (;;) {
      int c = reader.consume();
      if (c == quote) break;
      if (c == kEnd) {
        throw ParseError(concat({std::u16string(1, static_cast<char16_t>(quote)),
                                 "-delimited string does not termintate until EOF"}),
                         reader.positionText());
      }
      // Only character references are resolved when the entity is defined; "&name;" stays in the
      // text and is resolved each time the entity is used.
      if (c == u'&' && reader.next() == u'#') {
        reader.consume();
        appendCodePoint(entity.text, characterReference(reader));
      } else {
        entity.text += static_cast<char16_t>(c);
      }
    }
    reader.skipBlanksAndComments();
    reader.expect(u'>', u"<!ENTITY...");
    // A later definition of the same name, even a predefined one such as amp, replaces the earlier
    // one.
    reader.state().entities.insert_or_assign(std::move(name), std::move(entity));
  }
}

// Context of one content run: where declarations go, the end tag that closes it, and the
// element it lies in (for messages).
struct ContentFrame {
  // Null inside elements and included files, so an XML declaration found there is read and then
  // discarded.
  XmlDocument* document;
  // Absent where the run ends at end of input: at top level, in entity text and in an included
  // file.
  std::optional<std::u16string> endName;
  std::optional<std::u16string> elementName;
};

void parseContent(Reader& reader, const ContentFrame& frame, Collector& collector);

void entityReference(Reader& reader, const ContentFrame& frame, Collector& collector) {
  SourcePosition start = reader.position();
  if (reader.next() == u'#') {
    reader.consume();
    appendCodePoint(collector.text, characterReference(reader));
    collector.startText(start);
    return;
  }
  std::u16string name = reader.name();
  reader.expect(u';', concat({"&", name}));
  const Entity* entity = findEntity(reader, name);
  if (entity == nullptr) throw reader.error(concat({"Unknown entity reference &", name, ";"}));
  if (entity->isCharacter) {
    collector.text += entity->character;
    collector.startText(start);
    return;
  }
  ParseState& state = reader.state();
  DepthGuard depth(reader, state.entityDepth, state.limits.maxEntityDepth, u"entity references");
  TextSource source(entity->text);
  Reader nested(source, reader.position(), state, ReaderKind::kEntity, reader.baseDirectory());
  // The entity's text is parsed as content into the same collector, so its text merges with the
  // surrounding text. With no end name, any element the text opens must also close within it.
  parseContent(nested, ContentFrame{frame.document, std::nullopt, frame.elementName}, collector);
}

void include(Reader& reader, const std::u16string& fileName, const SourcePosition& start, const ContentFrame& frame,
             Collector& collector) {
  ParseState& state = reader.state();
  // Only file-based parses have both a base directory and a loader, so parseXml on text or bytes
  // always refuses includes.
  if (!reader.baseDirectory() || state.loader == nullptr) {
    throw reader.error(u"Included files are not supported in non-file-based XML");
  }
  DepthGuard depth(reader, state.includeDepth, state.limits.maxIncludeDepth, u"includes");
  XmlIncludedFile file;
  try {
    file = state.loader->load(*reader.baseDirectory(), fileName);
  } catch (const InputOutputError&) {
    // A read failure becomes a ParseError at the instruction's position, with the original error
    // kept as its cause.
    throw ParseError(concat({"Cannot read included file ", fileName}), start.text(), std::current_exception());
  }
  ByteSourceAdapter source(std::move(file.bytes));
  Reader nested(source, SourcePosition{file.name, 1}, state, ReaderKind::kInclude, file.directory);
  Collector included;
  // The file gets its own collector and is flushed, so its trailing text becomes a node. It also
  // gets its own directory, so nested includes resolve relative to it; its nodes are then appended
  // to the outer collector in order.
  parseContent(nested, ContentFrame{nullptr, std::nullopt, frame.elementName}, included);
  included.flush();
  for (XmlNodePtr& node : included.nodes) collector.add(std::move(node));
}

// After "<?": the XML declaration, an include, or a processing instruction.
void processingInstruction(Reader& reader, const SourcePosition& start, const ContentFrame& frame,
                           Collector& collector) {
  // The instruction's text is raw: a "#" or "<" at its start is data, not a comment.
  std::u16string target = reader.name(false);
  if (target == u"xml") {
    reader.skipBlanksAndComments();
    XmlNode::Attributes discarded;
    XmlNode::Attributes& declaration = frame.document ? frame.document->declaration : discarded;
    readAttributes(reader, declaration);
    reader.expect(u'?', u"<?xml...");
    reader.expect(u'>', u"<?xml...?");
    auto encoding = declaration.find(u"encoding");
    // The encoding attribute takes effect only when the source reports that it can still switch;
    // an unknown encoding leaves the detected one in use.
    if (encoding != declaration.end() && reader.source().canSwitch()) {
      try {
        reader.source().switchTo(encoding->second);
      } catch (const UnsupportedEncodingError&) {
        // An encoding we do not know is no reason to refuse a document that detection can read.
      }
    }
    return;
  }
  std::u16string data;
  for (;;) {
    int c = reader.consume();
    if (c == kEnd) throw Reader::unterminated("Processing instruction", start);
    // Data runs up to the first "?>". For "<?a x?>" it collects " x?", and the pop_back and trim
    // below reduce that to "x".
    if (c == u'>' && endsWith(data, u"?")) break;
    data += static_cast<char16_t>(c);
  }
  data.pop_back();
  data = trimmed(data);
  // "<?include sub.xml?>" parses sub.xml in place of the instruction.
  if (target == u"include") {
    include(reader, data, start, frame, collector);
    return;
  }
  auto node = std::make_shared<XmlNode>(concat({"?", target}), start);
  node->setAttribute(u"data", std::move(data));
  collector.add(std::move(node));
}

// After "<![": a CDATA section.
void cdata(Reader& reader, const SourcePosition& start, Collector& collector) {
  // name() also skips blanks after the keyword, so "<![CDATA [" is accepted.
  std::u16string name = reader.name();
  if (name != u"CDATA") throw reader.error(concat({"<![", name, "[...]]> sections are not supported"}));
  reader.expect(u'[', u"<![CDATA");
  std::u16string text;
  for (;;) {
    int c = reader.consume();
    if (c == kEnd) throw Reader::unterminated("CDATA", start);
    // The section ends at the first "]]>" and the two brackets are removed, so "<![CDATA[]]>"
    // gives an empty text node. A section always becomes a node of its own, separate from
    // neighbouring text.
    if (c == u'>' && endsWith(text, u"]]")) break;
    text += static_cast<char16_t>(c);
  }
  text.erase(text.end() - 2, text.end());
  collector.add(std::make_shared<XmlText>(std::move(text), start));
}

// After "<!" + a letter: a document type, only at top level.
void declaration(Reader& reader, const ContentFrame& frame) {
  std::u16string name = reader.name();
  if (frame.elementName) {
    throw reader.error(concat({"<!", name, "...> not allowed inside <", *frame.elementName, ">"}));
  }
  if (name != u"DOCTYPE") throw reader.error(concat({"<!", name, "...> cannot be parsed"}));
  // The DOCTYPE root name is read and ignored; only an internal subset in brackets is accepted.
  reader.name();
  if (reader.next() != u'[') throw reader.error(u"External entities are not supported");
  reader.consume();
  internalSubset(reader);
  reader.expect(u']', u"internal DTD fragment");
  reader.expect(u'>', u"<!DOCTYPE...");
}

// After "<" + a name start: one element with its content.
void element(Reader& reader, const SourcePosition& start, Collector& collector) {
  std::u16string name = reader.name();
  auto node = std::make_shared<XmlNode>(name, start);
  XmlNode::Attributes attributes;
  // Attributes are gathered in a separate map so that duplicates are detected; setAttribute would
  // just overwrite them.
  readAttributes(reader, attributes);
  for (auto& [key, value] : attributes) node->setAttribute(key, std::move(value));
  if (reader.next() == u'/') {
    reader.consume();
    reader.expect(u'>', concat({"<", name, ".../"}));
    collector.add(std::move(node));
    return;
  }
  reader.expect(u'>', concat({"<", name, "..."}));
  ParseState& state = reader.state();
  // Only elements with content count toward the element depth limit; "<a/>" returns before this
  // point.
  DepthGuard depth(reader, state.elementDepth, state.limits.maxElementDepth, u"elements");
  Collector children;
  parseContent(reader, ContentFrame{nullptr, name, name}, children);
  children.flush();
  for (XmlNodePtr& child : children.nodes) node->addChild(std::move(child));
  collector.add(std::move(node));
}

// Returns true when the frame's end tag was read.
bool endTag(Reader& reader, const ContentFrame& frame) {
  std::u16string name;
  // A bare "</>" closes the current element, matching the compact form written for logs.
  if (reader.next() == u'>' && frame.endName) {
    name = *frame.endName;
  } else if (reader.next() != u'>') {
    name = reader.name();
  }
  if (frame.endName && name == *frame.endName) {
    reader.expect(u'>', concat({"</", name}));
    return true;
  }
  // At top level, in entity text and in included files, every end tag is an error.
  std::u16string expected = frame.endName ? concat({"</", *frame.endName, ">"}) : u"EOF";
  throw reader.error(concat({"\n</", name, "> found where ", expected, " was expected"}));
}

void parseContent(Reader& reader, const ContentFrame& frame, Collector& collector) {
  for (;;) {
    int c = reader.next();
    if (c == kEnd) {
      if (frame.endName) throw reader.error(concat({"EOF with missing </", *frame.endName, ">"}));
      return;
    }
    if (isBlank(c)) {
      collector.text += static_cast<char16_t>(reader.consume());
      continue;
    }
    if (c == u'&') {
      reader.consume();
      entityReference(reader, frame, collector);
      continue;
    }
    if (c != u'<') {
      collector.startText(reader.position());
      // A text run continues through blanks and ">" up to the next "&" or "<".
      for (; (c = reader.next()) != kEnd && c != u'&' && c != u'<';) {
        collector.text += static_cast<char16_t>(reader.consume());
      }
      continue;
    }
    SourcePosition start = reader.position();
    reader.consume();
    switch (reader.next()) {
      case u'!':
        reader.consume();
        if (reader.next() == u'-') {
          reader.expect(u'-', u"<!");
          reader.expect(u'-', u"<!-");
          reader.skipCommentBody(start);
        } else if (reader.next() == u'[') {
          reader.consume();
          cdata(reader, start, collector);
        } else {
          declaration(reader, frame);
        }
        break;
      case u'?':
        reader.consume();
        processingInstruction(reader, start, frame, collector);
        break;
      case u'/':
        reader.consume();
        if (endTag(reader, frame)) return;
        break;
      default:
        // Any other "<" is treated as an element; "a < b" fails here because a blank cannot start
        // a name.
        element(reader, start, collector);
        break;
    }
  }
}

void installPredefinedEntities(ParseState& state) {
  const std::pair<const char16_t*, char16_t> predefined[] = {
      {u"amp", u'&'}, {u"lt", u'<'}, {u"gt", u'>'}, {u"apos", u'\''}, {u"quot", u'"'}};
  for (const auto& [name, character] : predefined) {
    Entity entity;
    entity.isCharacter = true;
    entity.character = character;
    state.entities.emplace(name, entity);
  }
}

XmlNodePtr singleElement(const XmlDocument& document) {
  const auto& nodes = document.nodes;
  // Exactly one element must remain. A processing instruction or non-blank text beside the root
  // counts as a node, while blank text and the XML declaration leave none, so "<?a x?><r/>" fails
  // with "XML file has 2 elements".
  if (nodes.size() == 1 && !nodes[0]->isText() && !nodes[0]->isProcessingInstruction()) return nodes[0];
  std::optional<std::u16string> position;
  if (!nodes.empty() && nodes[0]->position()) position = nodes[0]->position()->text();
  throw ParseError(concat({"XML file has ", toDecimal(static_cast<std::int64_t>(nodes.size())), " elements"}),
                   position);
}

}  // namespace

std::unique_ptr<XmlCharacterSource> textCharacterSource(std::u16string text) {
  return std::make_unique<TextSource>(std::move(text));
}

std::unique_ptr<XmlCharacterSource> byteCharacterSource(std::string bytes) {
  return std::make_unique<ByteSourceAdapter>(std::move(bytes));
}

XmlDocument parseXmlDocument(const SourcePosition& start, XmlCharacterSource& source, const XmlParseSettings& settings) {
  // Each call starts from a fresh state, so entity definitions never carry over from one document
  // to the next.
  ParseState state;
  state.loader = settings.loader;
  state.limits = settings.limits;
  installPredefinedEntities(state);
  XmlDocument document;
  Reader reader(source, start, state, ReaderKind::kDocument, settings.baseDirectory);
  Collector collector;
  parseContent(reader, ContentFrame{&document, std::nullopt, std::nullopt}, collector);
  collector.flush();
  document.nodes = std::move(collector.nodes);
  return document;
}

XmlNodePtr parseXml(const SourcePosition& start, XmlCharacterSource& source, const XmlParseSettings& settings) {
  return singleElement(parseXmlDocument(start, source, settings));
}

XmlNodePtr parseXml(std::u16string_view text) {
  TextSource source{std::u16string(text)};
  // There is no base directory or loader here, so includes are refused.
  return parseXml(SourcePosition{kUnspecifiedXmlStream, 1}, source);
}

XmlNodePtr parseXml(std::string_view bytes) {
  ByteSourceAdapter source{std::string(bytes)};
  return parseXml(SourcePosition{kUnspecifiedXmlStream, 1}, source);
}

XmlNodePtr parseXmlFile(XmlIncludeLoader& loader, const std::u16string& directory, const std::u16string& fileName,
                        const XmlLimits& limits) {
  // The top-level file is read through the same loader as its includes, and its directory becomes
  // their base.
  XmlIncludedFile file = loader.load(directory, fileName);
  ByteSourceAdapter source(std::move(file.bytes));
  XmlParseSettings settings;
  settings.baseDirectory = file.directory;
  settings.loader = &loader;
  settings.limits = limits;
  return parseXml(SourcePosition{file.name, 1}, source, settings);
}

}  // namespace fero
