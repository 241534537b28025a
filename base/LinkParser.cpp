/*
 * Splits in-app links into path segments and parameters, and converts text to and from
 * percent-encoding. Parse walks the link once, a character at a time, and its state says whether
 * the token being collected is a segment, a key or a value. Tokens are stored undecoded, so a
 * caller that wants plain text passes them through UrlDecode.
 */
#include "base/LinkParser.h"

#include <cctype>
#include <cstdio>

#include "base/StrUtil.h"

UrlParser::UrlParser(const char* link) { Parse(link); }

bool UrlParser::Parse(const char* link) {
  params_.clear();
  segments_.clear();
  if (!link) return true;
  enum class State { kStart, kPath, kKey, kValue } state = State::kStart;
  std::string token, lastKey;
  for (const char* p = link;; ++p) {
    char c = *p;
    if (c == '\0') {
      // An empty token here adds nothing: a trailing "&" keeps the last pair's value.
      if (!token.empty()) {
        if (state == State::kValue) {
          params_[lastKey] = token;
        } else if (state == State::kKey) {
          params_[token] = "";
          lastKey = token;
        } else {
          segments_.push_back(token);
        }
      }
      break;
    }
    // A slash ends the token as a segment in any state, even inside a value, so a value needs its
    // slash written as "%2F".
    if (c == '/') {
      if (!token.empty()) segments_.push_back(token);
      token.clear();
      state = State::kPath;
    } else if (c == '?' && (state == State::kStart || state == State::kPath)) {
      if (!token.empty()) segments_.push_back(token);
      token.clear();
      state = State::kKey;
    } else if (c == '=' && (state == State::kStart || state == State::kKey)) {
      // Stored at once, so "k=" leaves k present and empty. In "k=1&k=2" the later value wins, and
      // a second "=" inside a value is plain text.
      params_[token] = "";
      lastKey = token;
      token.clear();
      state = State::kValue;
    } else if (c == '&' && state != State::kPath) {
      if (state == State::kValue) {
        params_[lastKey] = token;
      } else if (!token.empty()) {
        params_[token] = "";
        lastKey = token;
      }
      token.clear();
      state = State::kKey;
    } else {
      token += c;
    }
  }
  return true;
}

std::string UrlParser::GetPath() const {
  if (segments_.empty()) return {};
  std::string path = "/";
  for (const auto& s : segments_) path += s + "/";
  path.pop_back();
  return path;
}

void UrlParser::Dump() const {
  std::printf("\nTotal %zu folders, see below (if any)\n", segments_.size());
  for (const auto& s : segments_) std::printf(" - %s\n", s.c_str());
  for (const auto& [key, value] : params_)
    std::printf("Key:[%s] Value: [%s]\n", key.c_str(), value.c_str());
  std::printf("\n");
}

std::string UrlParser::GetParam(const std::string& key) const {
  auto it = params_.find(key);
  return it == params_.end() ? std::string() : it->second;
}

std::string UrlEncode(const std::string& text) {
  std::string out;
  out.reserve(text.size() * 3);
  // The unsigned type keeps bytes of 0x80 and above from turning negative, which std::isalnum does
  // not accept.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += HexDigitChar(c >> 4);
      out += HexDigitChar(c & 15);
    }
  }
  return out;
}

std::string UrlDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) != 0xFF &&
               HexDigitValue(text[i + 2]) != 0xFF) {
      out += static_cast<char>(HexDigitValue(text[i + 1]) << 4 | HexDigitValue(text[i + 2]));
      // Stepping over the two digits keeps the decoded byte from being read again: "%2B" gives
      // "+", not a blank.
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}
