#pragma once
// Resource providers. A file provider serves a folder whose index file "uires.idx" maps each
// resource type and name to a file:
//   <resource><LAYOUT><file name="XML_MSG_BOX" path="layout/msgbox.xml"/></LAYOUT>...</resource>
// Type and name are case-insensitive. Resources are addressed as "TYPE:NAME".

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kit {

class IResProvider {
 public:
  virtual ~IResProvider() = default;
  virtual bool HasResource(std::string_view type, std::string_view name) const = 0;
  virtual std::optional<std::string> GetRawBuffer(std::string_view type, std::string_view name) const = 0;
};

class SResProviderFiles : public IResProvider {
 public:
  // False when the folder or its index cannot be read. The index, and a file it names that
  // cannot be read (missing, no plain file, too large), are noted as faults of the installation
  // (win::NoteInstallFault).
  bool Init(const std::string& folder);
  const std::string& Folder() const { return m_folder; }
  bool HasResource(std::string_view type, std::string_view name) const override;
  std::optional<std::string> GetRawBuffer(std::string_view type, std::string_view name) const override;
  std::optional<std::string> PathOf(std::string_view type, std::string_view name) const;

 private:
  std::string m_folder;
  std::map<std::pair<std::string, std::string>, std::string> m_files;  // (type, name) lower-case
};

// Splits "TYPE:NAME"; a string without a colon is a name of type "".
std::pair<std::string, std::string> SplitResId(std::string_view id);

}  // namespace kit
