#pragma once

// The HTML link collector: every link-like attribute value of a page, in document order,
// duplicates included, nothing resolved or tested. The page goes through an HTML5 parser
// (gumbo), so broken markup gives the links a browser would see: attribute values come
// with their character references decoded ("&amp;" is "&"), tag and attribute names match
// in any letter case, and text inside SCRIPT, STYLE or comments is never markup.
//
// The tags and attributes taken, in the order one tag's values are added:
//   A HREF, APPLET CODE, AREA HREF, BODY BACKGROUND, FRAME SRC, IFRAME SRC, INPUT SRC,
//   IMG SRC, IMG LOWSRC, LINK HREF, TABLE BACKGROUND, TD BACKGROUND, TH BACKGROUND
// A tag that lacks the attribute adds nothing; one with an empty value adds an empty line.
// Only a pathological page loses anything: attributes past the 128th of one element are
// dropped, and tags nested more than 1,024 deep are read as text unless they are link tags.

#include <QString>
#include <QStringList>
#include <memory>

class TUltraHtmlParser;

class TUltraHtmlLinkParser {
public:
  // Owner: the parser whose Html is collected from (none: CollectLinks finds nothing).
  explicit TUltraHtmlLinkParser(TUltraHtmlParser *Owner = nullptr);

  TUltraHtmlParser *Parser() const { return parser_; }
  // Replaces Links with the links of the owner's Html.
  void CollectLinks();

  QStringList Links;

private:
  TUltraHtmlParser *parser_;
};

class TUltraHtmlParser {
public:
  TUltraHtmlParser();
  ~TUltraHtmlParser();
  TUltraHtmlParser(const TUltraHtmlParser &) = delete;
  TUltraHtmlParser &operator=(const TUltraHtmlParser &) = delete;

  const QString &Html() const { return html_; }
  void SetHtml(const QString &Text) { html_ = Text; }
  TUltraHtmlLinkParser *LinkParser() const { return linkParser_.get(); }

private:
  QString html_;
  std::unique_ptr<TUltraHtmlLinkParser> linkParser_;
};

// The links of one page, as TUltraHtmlLinkParser::CollectLinks gives them.
QStringList UltraCollectHtmlLinks(const QString &Html);
