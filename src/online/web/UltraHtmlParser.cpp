#include "online/web/UltraHtmlParser.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <gumbo.h>
#include <vector>

namespace {

struct TLinkAttribute {
  GumboTag Tag;
  const char *Attribute;
};

// In the order one tag's values are added.
constexpr TLinkAttribute LinkAttributes[] = {
    {GUMBO_TAG_A, "href"},          {GUMBO_TAG_APPLET, "code"},      {GUMBO_TAG_AREA, "href"},
    {GUMBO_TAG_BODY, "background"}, {GUMBO_TAG_FRAME, "src"},        {GUMBO_TAG_IFRAME, "src"},
    {GUMBO_TAG_INPUT, "src"},       {GUMBO_TAG_IMG, "src"},          {GUMBO_TAG_IMG, "lowsrc"},
    {GUMBO_TAG_LINK, "href"},       {GUMBO_TAG_TABLE, "background"}, {GUMBO_TAG_TD, "background"},
    {GUMBO_TAG_TH, "background"}};

bool IsLinkTag(GumboTag tag) {
  return std::any_of(std::begin(LinkAttributes), std::end(LinkAttributes),
                     [tag](const TLinkAttribute &row) { return row.Tag == tag; });
}

// ---- Limits on what the tree builder is given ----
//
// gumbo's tree builder slows down with depth (each start tag scans the open elements, a
// formatting element also the formatting list) and with the attributes of one element
// (each is checked against those before it): half a megabyte of nested DIVs kept it busy
// for half a minute. No page needs either, so before parsing, a start tag that would open
// an element beyond MaxNesting levels becomes text (its "<" a blank), unless it is a link
// tag, and attributes beyond MaxAttributes on one element (on HTML and BODY, which merge
// every copy of their tag: over all copies) become blanks. Blanks keep every offset. The
// counting is a light tag scan, not a parse: it only has to be close.
constexpr int MaxNesting = 1024;
constexpr int MaxAttributes = 128;

enum class TTagKind {
  Nesting,   // opens an element that can hold more of its kind
  Flat,      // void, closed by the next of its kind, or merged into one element
  RawText,   // content is text up to the tag's end tag
  PlainText, // everything after it is text
};

// Elements whose content is text up to their end tag.
constexpr GumboTag RawTextTags[] = {GUMBO_TAG_SCRIPT,  GUMBO_TAG_STYLE,   GUMBO_TAG_TEXTAREA,
                                    GUMBO_TAG_TITLE,   GUMBO_TAG_XMP,     GUMBO_TAG_IFRAME,
                                    GUMBO_TAG_NOEMBED, GUMBO_TAG_NOFRAMES};
// Void elements, elements the next of their kind closes, and those merged into one.
constexpr GumboTag FlatTags[] = {
    GUMBO_TAG_AREA,   GUMBO_TAG_BASE,     GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_BR,
    GUMBO_TAG_COL,    GUMBO_TAG_EMBED,    GUMBO_TAG_FRAME,    GUMBO_TAG_HR,      GUMBO_TAG_IMAGE,
    GUMBO_TAG_IMG,    GUMBO_TAG_INPUT,    GUMBO_TAG_KEYGEN,   GUMBO_TAG_LINK,    GUMBO_TAG_META,
    GUMBO_TAG_PARAM,  GUMBO_TAG_SOURCE,   GUMBO_TAG_TRACK,    GUMBO_TAG_WBR,     GUMBO_TAG_A,
    GUMBO_TAG_NOBR,   GUMBO_TAG_P,        GUMBO_TAG_LI,       GUMBO_TAG_DD,      GUMBO_TAG_DT,
    GUMBO_TAG_OPTION, GUMBO_TAG_OPTGROUP, GUMBO_TAG_TR,       GUMBO_TAG_TD,      GUMBO_TAG_TH,
    GUMBO_TAG_TBODY,  GUMBO_TAG_THEAD,    GUMBO_TAG_TFOOT,    GUMBO_TAG_CAPTION, GUMBO_TAG_COLGROUP,
    GUMBO_TAG_RB,     GUMBO_TAG_RP,       GUMBO_TAG_RT,       GUMBO_TAG_RTC,     GUMBO_TAG_HTML,
    GUMBO_TAG_HEAD,   GUMBO_TAG_BODY,     GUMBO_TAG_FORM};

TTagKind KindOf(GumboTag tag) {
  const auto in = [tag](const auto &tags) {
    return std::find(std::begin(tags), std::end(tags), tag) != std::end(tags);
  };
  if (tag == GUMBO_TAG_PLAINTEXT)
    return TTagKind::PlainText;
  if (in(RawTextTags))
    return TTagKind::RawText;
  return in(FlatTags) ? TTagKind::Flat : TTagKind::Nesting;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsAsciiAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

class TTagScanner {
public:
  explicit TTagScanner(QByteArray &html) : p_(html.data()), n_(html.size()) {}

  void Run() {
    qsizetype i = 0;
    while (i < n_) {
      const void *lt = std::memchr(p_ + i, '<', size_t(n_ - i));
      if (lt == nullptr)
        return;
      i = static_cast<const char *>(lt) - p_;
      if (i + 1 < n_ && (p_[i + 1] == '!' || p_[i + 1] == '?')) {
        i = SkipDeclaration(i);
        continue;
      }
      const bool endTag = i + 1 < n_ && p_[i + 1] == '/';
      const qsizetype nameStart = i + 1 + (endTag ? 1 : 0);
      if (nameStart >= n_ || !IsAsciiAlpha(p_[nameStart])) {
        ++i;
        continue;
      }
      qsizetype nameEnd = nameStart;
      while (nameEnd < n_ && !IsSpace(p_[nameEnd]) && p_[nameEnd] != '/' && p_[nameEnd] != '>')
        ++nameEnd;
      const QByteArray name = QByteArray(p_ + nameStart, nameEnd - nameStart).toLower();
      const GumboTag tag = gumbo_tag_enum(name.constData());
      if (endTag) {
        if (KindOf(tag) == TTagKind::Nesting && depth_ > 0)
          --depth_;
        i = SkipAttributes(nameEnd, nullptr);
        continue;
      }
      int *merged = tag == GUMBO_TAG_HTML   ? &htmlAttributes_
                    : tag == GUMBO_TAG_BODY ? &bodyAttributes_
                                            : nullptr;
      int budget = MaxAttributes - (merged ? *merged : 0);
      const qsizetype tagEnd = SkipAttributes(nameEnd, &budget);
      if (merged)
        *merged = MaxAttributes - budget;
      switch (KindOf(tag)) {
      case TTagKind::PlainText:
        return;
      case TTagKind::RawText:
        i = SkipRawText(tagEnd, name);
        continue;
      case TTagKind::Nesting:
        if (depth_ < MaxNesting)
          ++depth_;
        else if (!IsLinkTag(tag))
          p_[i] = ' ';
        break;
      case TTagKind::Flat:
        break;
      }
      i = tagEnd;
    }
  }

private:
  // "<!--...-->", "<!...>" or "<?...>": the index after it.
  qsizetype SkipDeclaration(qsizetype i) const {
    if (n_ - i >= 4 && std::memcmp(p_ + i, "<!--", 4) == 0) {
      const QByteArrayView rest(p_ + i + 4, n_ - i - 4);
      const qsizetype end = rest.indexOf("-->");
      return end < 0 ? n_ : i + 4 + end + 3;
    }
    const void *gt = std::memchr(p_ + i, '>', size_t(n_ - i));
    return gt ? static_cast<const char *>(gt) - p_ + 1 : n_;
  }

  // Walks the attributes of a tag from just after its name to its ">"; with a Budget,
  // attributes after the first Budget ones are blanked and Budget is lowered by those
  // kept. The index after the tag.
  qsizetype SkipAttributes(qsizetype i, int *budget) {
    for (;;) {
      while (i < n_ && (IsSpace(p_[i]) || p_[i] == '/'))
        ++i;
      if (i >= n_)
        return n_;
      if (p_[i] == '>')
        return i + 1;
      const qsizetype start = i;
      ++i; // a name may start with "="
      while (i < n_ && !IsSpace(p_[i]) && p_[i] != '/' && p_[i] != '>' && p_[i] != '=')
        ++i;
      qsizetype j = i;
      while (j < n_ && IsSpace(p_[j]))
        ++j;
      if (j < n_ && p_[j] == '=') {
        ++j;
        while (j < n_ && IsSpace(p_[j]))
          ++j;
        if (j < n_ && (p_[j] == '"' || p_[j] == '\'')) {
          const void *close = std::memchr(p_ + j + 1, p_[j], size_t(n_ - j - 1));
          j = close ? static_cast<const char *>(close) - p_ + 1 : n_;
        } else {
          while (j < n_ && !IsSpace(p_[j]) && p_[j] != '>')
            ++j;
        }
        i = j;
      }
      if (budget == nullptr)
        continue;
      if (*budget > 0)
        --*budget;
      else
        std::memset(p_ + start, ' ', size_t(i - start));
    }
  }

  // From after a raw-text element's start tag to after its end tag (any letter case).
  qsizetype SkipRawText(qsizetype i, const QByteArray &name) const {
    const QByteArray endTag = "</" + name;
    while (i < n_) {
      const void *lt = std::memchr(p_ + i, '<', size_t(n_ - i));
      if (lt == nullptr)
        return n_;
      i = static_cast<const char *>(lt) - p_;
      if (n_ - i >= endTag.size() &&
          QByteArrayView(p_ + i, endTag.size()).compare(endTag, Qt::CaseInsensitive) == 0) {
        const void *gt = std::memchr(p_ + i, '>', size_t(n_ - i));
        return gt ? static_cast<const char *>(gt) - p_ + 1 : n_;
      }
      ++i;
    }
    return n_;
  }

  char *p_;
  qsizetype n_;
  int depth_ = 0;
  int htmlAttributes_ = 0;
  int bodyAttributes_ = 0;
};

// ---- Parsing ----

// Owns every allocation of one parse and frees what is left with the parse: gumbo's own
// release of a tree is recursive, and a deeply nested page would overflow the stack. Each
// block carries a header that links it into a list of the live blocks, so a release is an
// unlink (gumbo allocates and releases for every token).
class TGumboArena {
public:
  TGumboArena() {
    options_ = kGumboDefaultOptions;
    options_.allocator = &Allocate;
    options_.deallocator = &Deallocate;
    options_.userdata = this;
    // Each recorded error keeps a copy of the open elements: quadratic memory on a page
    // of unclosed tags. Nothing here reads them.
    options_.max_errors = 0;
  }
  ~TGumboArena() {
    for (THeader *block = live_.Next; block != &live_;) {
      THeader *next = block->Next;
      std::free(block);
      block = next;
    }
  }
  TGumboArena(const TGumboArena &) = delete;
  TGumboArena &operator=(const TGumboArena &) = delete;

  const GumboOptions *Options() const { return &options_; }

private:
  // As large as the strictest alignment, so the block after it keeps malloc's alignment.
  struct alignas(alignof(std::max_align_t)) THeader {
    THeader *Prev;
    THeader *Next;
  };

  static void *Allocate(void *self, size_t size) {
    auto *block = static_cast<THeader *>(std::malloc(sizeof(THeader) + size));
    if (block == nullptr)
      std::abort(); // gumbo would write through it
    THeader &live = static_cast<TGumboArena *>(self)->live_;
    block->Prev = &live;
    block->Next = live.Next;
    live.Next->Prev = block;
    live.Next = block;
    return block + 1;
  }
  static void Deallocate(void *, void *pointer) {
    if (pointer == nullptr)
      return;
    THeader *block = static_cast<THeader *>(pointer) - 1;
    block->Prev->Next = block->Next;
    block->Next->Prev = block->Prev;
    std::free(block);
  }

  GumboOptions options_;
  THeader live_{&live_, &live_};
};

struct TFoundLink {
  unsigned Offset; // of the tag in the page, so foster-parented tags keep their place
  QString Value;
};

void CollectFrom(const GumboNode *node, std::vector<TFoundLink> &found) {
  const GumboElement &element = node->v.element;
  // Copies of a start tag made by the tree builder (a formatting element reopened after a
  // block) are the same tag again.
  constexpr int clone =
      GUMBO_INSERTION_RECONSTRUCTED_FORMATTING_ELEMENT | GUMBO_INSERTION_ADOPTION_AGENCY_CLONED;
  if (node->parse_flags & clone)
    return;
  for (const TLinkAttribute &row : LinkAttributes) {
    if (row.Tag != element.tag)
      continue;
    if (const GumboAttribute *attribute = gumbo_get_attribute(&element.attributes, row.Attribute))
      found.push_back({element.start_pos.offset, QString::fromUtf8(attribute->value)});
  }
}

} // namespace

QStringList UltraCollectHtmlLinks(const QString &Html) {
  QByteArray bytes = Html.toUtf8();
  TTagScanner(bytes).Run();

  TGumboArena arena;
  GumboOutput *output =
      gumbo_parse_with_options(arena.Options(), bytes.constData(), size_t(bytes.size()));
  std::vector<TFoundLink> found;
  std::vector<const GumboNode *> pending{output->document};
  while (!pending.empty()) {
    const GumboNode *node = pending.back();
    pending.pop_back();
    const GumboVector *children = nullptr;
    if (node->type == GUMBO_NODE_DOCUMENT) {
      children = &node->v.document.children;
    } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
      CollectFrom(node, found);
      children = &node->v.element.children;
    }
    for (unsigned i = children ? children->length : 0; i > 0; --i)
      pending.push_back(static_cast<const GumboNode *>(children->data[i - 1]));
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const TFoundLink &a, const TFoundLink &b) { return a.Offset < b.Offset; });

  QStringList links;
  links.reserve(qsizetype(found.size()));
  for (TFoundLink &link : found)
    links << std::move(link.Value);
  return links;
}

TUltraHtmlLinkParser::TUltraHtmlLinkParser(TUltraHtmlParser *Owner) : parser_(Owner) {}

void TUltraHtmlLinkParser::CollectLinks() {
  Links = parser_ ? UltraCollectHtmlLinks(parser_->Html()) : QStringList();
}

TUltraHtmlParser::TUltraHtmlParser() : linkParser_(std::make_unique<TUltraHtmlLinkParser>(this)) {}

TUltraHtmlParser::~TUltraHtmlParser() = default;
