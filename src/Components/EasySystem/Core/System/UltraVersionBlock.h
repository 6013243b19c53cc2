#pragma once

// Compile-time writer of a version block in the VS_VERSIONINFO layout (32-bit form):
// the root "VS_VERSION_INFO" with its 52-byte fixed file information, one string table
// under "StringFileInfo" and a "Translation" entry under "VarFileInfo". The build uses
// it to put the program's version into every executable (TUltraFileVersion reads it
// back); tests use it to make blocks of their own.

#include <array>
#include <cstddef>
#include <cstdint>

namespace UltraVersionBlock {

constexpr std::uint32_t kFixedSignature = 0xFEEF04BD;

struct TStringValue {
  const char16_t *Name;
  const char16_t *Value;
};

struct TBlockSpec {
  std::uint16_t Major = 0, Minor = 0, Patch = 0, Build = 0;
  std::uint32_t FileFlagsMask = 0x3F;
  std::uint32_t FileFlags = 0;
  const char16_t *TableKey = u"040904B0"; // language 0409, code page 04B0 (UTF-16)
  const TStringValue *Strings = nullptr;
  std::size_t StringCount = 0;
  std::uint32_t Translation = 0x04B00409;
};

// Writes little-endian bytes into Out, or only counts them when Out is null.
class TBlockWriter {
public:
  constexpr explicit TBlockWriter(std::uint8_t *out) : out_(out) {}
  constexpr std::size_t Pos() const { return pos_; }

  constexpr void U8(std::uint8_t value) {
    if (out_)
      out_[pos_] = value;
    ++pos_;
  }
  constexpr void U16(std::uint16_t value) {
    U8(static_cast<std::uint8_t>(value & 0xFF));
    U8(static_cast<std::uint8_t>(value >> 8));
  }
  constexpr void U32(std::uint32_t value) {
    U16(static_cast<std::uint16_t>(value & 0xFFFF));
    U16(static_cast<std::uint16_t>(value >> 16));
  }
  // A NUL-terminated 16-bit text.
  constexpr void Text(const char16_t *text) {
    while (*text)
      U16(static_cast<std::uint16_t>(*text++));
    U16(0);
  }
  constexpr void Align() {
    while (pos_ % 4)
      U8(0);
  }
  constexpr void PatchU16(std::size_t at, std::size_t value) {
    if (out_) {
      out_[at] = static_cast<std::uint8_t>(value & 0xFF);
      out_[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    }
  }

  // Node header; returns its start so EndNode can fill in the total length.
  constexpr std::size_t BeginNode(std::uint16_t valueLength, std::uint16_t type,
                                  const char16_t *key) {
    Align();
    std::size_t start = pos_;
    U16(0);
    U16(valueLength);
    U16(type);
    Text(key);
    Align();
    return start;
  }
  constexpr void EndNode(std::size_t start) { PatchU16(start, pos_ - start); }

private:
  std::uint8_t *out_;
  std::size_t pos_ = 0;
};

// A version text such as "1.2.3" as four numbers and its four-part text "1.2.3.0".
struct TFourPartVersion {
  std::uint16_t Parts[4] = {0, 0, 0, 0};
  char16_t Text[32] = {};
};

constexpr TFourPartVersion FourPartVersion(const char *text) {
  TFourPartVersion v;
  int part = 0;
  for (const char *c = text; *c && part < 4; ++c) {
    if (*c >= '0' && *c <= '9')
      v.Parts[part] = static_cast<std::uint16_t>(v.Parts[part] * 10 + (*c - '0'));
    else if (*c == '.')
      ++part;
    else
      break;
  }
  int n = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0)
      v.Text[n++] = u'.';
    char16_t digits[6] = {};
    int d = 0;
    std::uint16_t value = v.Parts[i];
    do {
      digits[d++] = static_cast<char16_t>(u'0' + value % 10);
      value = static_cast<std::uint16_t>(value / 10);
    } while (value);
    while (d)
      v.Text[n++] = digits[--d];
  }
  return v;
}

constexpr std::size_t TextLength(const char16_t *text) {
  std::size_t n = 0;
  while (text[n])
    ++n;
  return n;
}

constexpr void WriteBlock(TBlockWriter &w, const TBlockSpec &spec) {
  std::size_t root = w.BeginNode(52, 0, u"VS_VERSION_INFO");
  std::uint32_t versionMs = (std::uint32_t(spec.Major) << 16) | spec.Minor;
  std::uint32_t versionLs = (std::uint32_t(spec.Patch) << 16) | spec.Build;
  w.U32(kFixedSignature);
  w.U32(0x00010000); // structure version 1.0
  w.U32(versionMs);  // file version
  w.U32(versionLs);
  w.U32(versionMs); // product version
  w.U32(versionLs);
  w.U32(spec.FileFlagsMask);
  w.U32(spec.FileFlags);
  w.U32(0x00040004); // NT, Windows32: the layout readers expect
  w.U32(1);          // application
  w.U32(0);          // no subtype
  w.U32(0);          // no date
  w.U32(0);

  std::size_t fileInfo = w.BeginNode(0, 1, u"StringFileInfo");
  std::size_t table = w.BeginNode(0, 1, spec.TableKey);
  for (std::size_t i = 0; i < spec.StringCount; ++i) {
    const TStringValue &s = spec.Strings[i];
    std::size_t node = w.BeginNode(static_cast<std::uint16_t>(TextLength(s.Value) + 1), 1, s.Name);
    w.Text(s.Value);
    w.EndNode(node);
  }
  w.EndNode(table);
  w.EndNode(fileInfo);

  std::size_t varInfo = w.BeginNode(0, 1, u"VarFileInfo");
  std::size_t translation = w.BeginNode(4, 0, u"Translation");
  w.U32(spec.Translation);
  w.EndNode(translation);
  w.EndNode(varInfo);
  w.EndNode(root);
}

constexpr std::size_t BlockSize(const TBlockSpec &spec) {
  TBlockWriter counter(nullptr);
  WriteBlock(counter, spec);
  return counter.Pos();
}

template <std::size_t N> constexpr std::array<std::uint8_t, N> MakeBlock(const TBlockSpec &spec) {
  std::array<std::uint8_t, N> bytes{};
  TBlockWriter writer(bytes.data());
  WriteBlock(writer, spec);
  return bytes;
}

} // namespace UltraVersionBlock
