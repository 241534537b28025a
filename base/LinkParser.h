// In-app links: a command path and parameters shaped like a URL path and query
// ("showDialog?name=CZ"), parsed without any decoding; and percent-encoding helpers.
// A UrlParser belongs to one thread; UrlEncode/UrlDecode are stateless.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

class UrlParser {
 public:
  explicit UrlParser(const char* link);

  // Empties both containers and parses the zero-ended link (null = nothing). Always true.
  bool Parse(const char* link);
  // "/" + segments joined by "/"; empty when there is no segment.
  std::string GetPath() const;
  // Writes the segments and parameters to standard output.
  void Dump() const;

  const std::vector<std::string>& Segments() const { return segments_; }
  const std::unordered_map<std::string, std::string>& Params() const { return params_; }
  // Empty when the parameter is absent.
  std::string GetParam(const std::string& key) const;
  bool HasParam(const std::string& key) const { return params_.count(key) != 0; }

 private:
  std::unordered_map<std::string, std::string> params_;
  std::vector<std::string> segments_;
};

// Letters, digits and "-_.~" stay; a blank becomes "+"; anything else "%XX" (upper case).
std::string UrlEncode(const std::string& text);
// "+" becomes a blank and "%XX" its byte; a "%" without two hex digits after it is kept as is.
std::string UrlDecode(const std::string& text);
