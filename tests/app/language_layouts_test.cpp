// The texts of every language in the windows that show them: the signed-in main window with its
// panes and every layout of the theme, painted in each language of the application's table,
// with every text of the language table measured against the box it is drawn in. A translation
// longer than its box is cut on screen (or ends in "…"): shorten it, or give the box room.
//
// With DRAVIK_SHOTS_DIR set, the pictures are kept there (both themes) to be looked at.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include <pugixml.hpp>

#include "AppTestEnv.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/SHostDialog.h"
#include "platform/kit/Text.h"

namespace apptest {
namespace {

const std::string kThemeDir = std::string(DRAVIK_SOURCE_DIR) + "/theme/default/";

std::vector<std::pair<std::string, std::string>> TableIds() {  // (context, id)
  std::vector<std::pair<std::string, std::string>> ids;
  pugi::xml_document doc;
  if (!doc.load_file((kThemeDir + "lang/en.xml").c_str())) return ids;
  for (pugi::xml_node n : doc.child("language").children()) {
    if (std::string(n.name()) == "item") ids.emplace_back("", n.attribute("src").value());
    if (std::string(n.name()) == "context")
      for (pugi::xml_node item : n.children("item"))
        ids.emplace_back(n.attribute("name").value(), item.attribute("src").value());
  }
  return ids;
}

std::vector<std::string> Layouts() {
  std::vector<std::string> names;
  pugi::xml_document index;
  if (!index.load_file((kThemeDir + "uires.idx").c_str())) return names;
  for (pugi::xml_node group : index.child("resource").children("LAYOUT"))
    for (pugi::xml_node file : group.children("file")) names.push_back(file.attribute("name").value());
  return names;
}

// Whether a text drawn in box shows whole. The box is what the layout gave the text; a part
// hidden by the edge of a scrolled list or a window is no fault of the words.
bool ShowsWhole(kit::IRenderTarget& target, const std::wstring& text, const kit::CRect& box, const kit::CRect& clip,
                uint32_t format, const kit::FontDesc& font, int& need, int& have) {
  kit::CRect visible;
  if (visible.IntersectRect(box, clip).IsRectEmpty()) return true;  // not on screen at all
  if (!(format & kit::DT_WORDBREAK)) {
    need = target.MeasureText(text, font).cx;
    have = box.Width();
  } else {
    need = target.MeasureTextWrapped(text, box.Width(), font).cy;
    have = box.Height();
  }
  return need <= have + 1;
}

class LanguageLayouts : public StartedAppEnv {
 protected:
  void TearDown() override {
    kit::SetTextDrawObserver(nullptr);
    StartedAppEnv::TearDown();
  }

  // Paints the window; what it cut of the table's texts goes to cuts_ under `where`.
  void Look(kit::SHostWnd& host, const std::string& where, bool withChildren) {
    where_ = where;
    look_ = &host;
    withChildren_ = withChildren;
    const char* dir = std::getenv("DRAVIK_SHOTS_DIR");
    const std::string path =
        dir ? (std::filesystem::path(dir) / (app_->GetThemeName() + "-" + where + ".png")).string() : "/dev/null";
    if (dir) std::filesystem::create_directories(dir);
    if (withChildren) kit::TestDriver::SavePngWithChildren(host, path);
    else kit::TestDriver::SavePng(host, path);
    look_ = nullptr;
  }

  // Whether target is the back buffer of the window looked at (or of a pane inside it): other
  // windows repaint meanwhile too.
  bool Looked(kit::IRenderTarget& target) const {
    if (!look_) return false;
    for (kit::SHostWnd* h : kit::SApplication::Get().Hosts())
      if (static_cast<kit::IRenderTarget*>(h->GetBackBuffer()) == &target)
        return h == look_ || (withChildren_ && win::IsChild(look_->GetHwnd(), h->GetHwnd()));
    return false;
  }

  std::set<std::wstring> texts_;  // the current language's texts of the table
  std::map<std::string, std::string> cuts_;
  std::string where_;
  kit::SHostWnd* look_ = nullptr;
  bool withChildren_ = false;
};

TEST_F(LanguageLayouts, NoTextOfAnyLanguageIsCutInTheMainWindowOrTheLayouts) {
  ASSERT_TRUE(SignInThroughDialog(*app_));
  driver_->Advance(std::chrono::milliseconds(200));
  ASSERT_TRUE(HttpSettled());
  const auto ids = TableIds();
  ASSERT_GT(ids.size(), 100u);
  const std::vector<std::string> layouts = Layouts();
  ASSERT_GT(layouts.size(), 20u);
  kit::SetTextDrawObserver([this](kit::IRenderTarget& target, const std::wstring& text, const kit::CRect& box,
                                  const kit::CRect& clip, uint32_t format, const kit::FontDesc& font) {
    if (!texts_.count(text) || !Looked(target)) return;
    int need = 0, have = 0;
    if (ShowsWhole(target, text, box, clip, format, font, need, have)) return;
    std::ostringstream what;
    what << "\"" << kit::WToUtf8(text) << "\" needs " << need << " px, has " << have;
    cuts_[where_ + ": " + kit::WToUtf8(text)] = what.str();
  });
  const bool shots = std::getenv("DRAVIK_SHOTS_DIR") != nullptr;
  for (const char* theme : {"black", "white"}) {
    if (!shots && std::string(theme) == "white") break;  // the measure does not depend on colours
    ASSERT_TRUE(app_->SetTheme(theme));
    for (int i = 0; i < 9; ++i) {
      const std::string code = CDravikApp::GetLanguageCode(i);
      app_->SetLanguage(code);
      driver_->PumpUntilIdle();
      texts_.clear();
      const kit::STranslator& tr = kit::SApplication::Get().GetTranslator();
      for (const auto& [context, id] : ids) texts_.insert(tr.Translate(kit::Utf8ToW(id), context));
      Look(*main_, code + "-main", true);
      for (const std::string& layout : layouts) {
        if (layout == "XML_MAIN_WND") continue;
        kit::SHostDialog host("LAYOUT:" + layout);
        if (!driver_->Open(host)) continue;
        Look(host, code + "-" + layout, false);
        host.DestroyWindow();
      }
    }
  }
  std::string list;
  for (const auto& [where, what] : cuts_) list += "\n  " + where.substr(0, where.find(':')) + ": " + what;
  EXPECT_TRUE(cuts_.empty()) << cuts_.size() << " texts cut:" << list;
  app_->SetLanguage("en-US");
  app_->SetTheme("black");
}

}  // namespace
}  // namespace apptest
