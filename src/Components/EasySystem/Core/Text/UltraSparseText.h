#pragma once

// A text field that nearly every object leaves empty: it takes one pointer until a text
// that is not empty is set, and reads as a QString (a null one while it is empty).

#include <QString>
#include <memory>

class TUltraSparseText {
public:
  TUltraSparseText() = default;
  TUltraSparseText(const QString &text) { *this = text; }
  TUltraSparseText(const TUltraSparseText &other) { *this = other.Text(); }
  TUltraSparseText &operator=(const TUltraSparseText &other) { return *this = other.Text(); }
  TUltraSparseText &operator=(const QString &text) {
    if (text.isEmpty())
      text_.reset();
    else if (text_)
      *text_ = text;
    else
      text_ = std::make_unique<QString>(text);
    return *this;
  }

  const QString &Text() const {
    static const QString none;
    return text_ ? *text_ : none;
  }
  operator const QString &() const { return Text(); }
  bool isEmpty() const { return text_ == nullptr; }
  bool operator==(const QString &other) const { return Text() == other; }

private:
  std::unique_ptr<QString> text_;
};
