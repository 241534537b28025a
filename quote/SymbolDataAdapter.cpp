/*
 * Turns a list of instruments into list rows and keeps the visible ones current at little cost.
 * getView builds a panel's children once, then fills them from the instrument at that row and
 * notes in shown_ what it drew. The two partial refreshes compare those notes with the
 * instruments' present values and bind again just the rows that differ. Row numbers are the keys
 * of shown_, so replacing the instruments clears it. Button clicks find their instrument through
 * the datum stored at the last fill, not through the row number.
 */
#include "quote/SymbolDataAdapter.h"

#include <pugixml.hpp>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/StrCoding.h"
#include "net/CUATracker.h"
#include "platform/kit/Events.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "quote/CGoodsZXGManager.h"
#include "quote/GoodsFieldId.h"
#include "quote/IGoods.h"
#include "quote/QuoteShell.h"

namespace {

constexpr char kAddSymbolRowXml[] =
    R"(<window name="wnd_op" pos="0,0,-2,-2" layout="vbox" extend="8, 0" gravity="center" >)"
    R"(<Button name="btn_add" size="240,40" valign="center" skin="skn_btn_light" colorText="@color/x_btn_text_blue" font="size:16" text="2_48"/></window>)";

void SetCellText(kit::SWindow* wnd, const std::u16string& text) {
  if (wnd) wnd->SetWindowText(std::string_view(WideToUtf8(text)));
}

// While trading is closed the price takes x_text_medium whatever colour Format gave. An empty
// colour sets no attribute, and a template without this cell is skipped.
void SetPrice(kit::SWindow* wnd, IGoods* goods, int16_t field, bool closed) {
  if (!wnd) return;
  FormattedValue value = goods->Format(field);
  std::string color = closed ? "@color/x_text_medium" : WideToUtf8(value.color);
  if (!color.empty()) wnd->SetAttribute("colorText", color);
  SetCellText(wnd, value.text);
}

}  // namespace

void SymbolDataAdapter::EnsureRowColors() {
  kit::SApplication& app = kit::SApplication::Get();
  // A colour name the skin lacks would leave a reused row in its previous instrument's colour.
  const struct {
    const char* name;
    const char* from;
    kit::COLORREF fallback;
  } colors[] = {
      {"x_color_eq", "text", kit::RGBA(0x33, 0x33, 0x33)},
      {"x_color_notrade", "text_muted", kit::RGBA(0x99, 0x99, 0x99)},
      {"x_text_medium", "text_muted", kit::RGBA(0x88, 0x88, 0x88)},
      {"x_text_2", "text_muted", kit::RGBA(0x88, 0x88, 0x88)},
      {"x_btn_text_blue", "accent", kit::RGBA(0x2E, 0x62, 0xFF)},
      {"x_color_up", "rise", kit::RGBA(0x00, 0xAA, 0x65)},
      {"x_color_down", "fall", kit::RGBA(0xFA, 0x2B, 0x49)},
  };
  for (const auto& c : colors) {
    // A name the skin defines is kept. Otherwise x_color_up, for example, takes the palette's
    // "rise", and the fixed green when that is missing too.
    if (!app.GetNamedColor(c.name)) app.SetNamedColor(c.name, app.GetNamedColor(c.from).value_or(c.fallback));
  }
}

SymbolDataAdapter::SymbolDataAdapter(CGoodsZXGManager* favorites)
    : favorites_(favorites ? favorites : &CGoodsZXGManager::GetInstance()) {}

void SymbolDataAdapter::SetFavoritesMode(std::function<void()> addSymbol) {
  favoritesMode_ = true;
  addSymbol_ = std::move(addSymbol);
}

// With 5 instruments in favourites mode there are 8 rows: 0-4 instruments, 5 blank, 6 the
// add-symbol row, 7 blank.
int SymbolDataAdapter::GetRowCount() const {
  return static_cast<int>(goods_.size()) + (favoritesMode_ ? 3 : 0);
}

// Does not look at favoritesMode_: outside that mode GetRowCount ends the list at n, so the list
// has no row n + 1 to ask about. The result also serves as the item view type, so a new kind needs
// getViewTypeCount raised.
int SymbolDataAdapter::GetRowKind(int row) const {
  const int n = static_cast<int>(goods_.size());
  if (row >= 0 && row < n) return kInstrumentRow;
  return row == n + 1 ? kAddSymbolRow : kBlankRow;
}

// Null for the extra rows and for a row past the end; the id and code getters and both partial
// refreshes rely on that instead of checking the range themselves.
IGoods* SymbolDataAdapter::GetGoodsAt(int row) const {
  if (row < 0 || row >= static_cast<int>(goods_.size())) return nullptr;
  return goods_[static_cast<std::size_t>(row)];
}

int32_t SymbolDataAdapter::GetGoodsIdAt(int row) const {
  IGoods* g = GetGoodsAt(row);
  return g ? g->GetId() : 0;
}

std::string SymbolDataAdapter::GetCodeAt(int row) const {
  IGoods* g = GetGoodsAt(row);
  return g ? g->GetName() : std::string();
}

int SymbolDataAdapter::FindRow(const IGoods* goods) const {
  if (!goods) return -1;
  for (std::size_t i = 0; i < goods_.size(); ++i) {
    if (goods_[i] == goods) return static_cast<int>(i);
  }
  return -1;
}

std::string SymbolDataAdapter::GetColumnName(int column) const {
  static const char* const kColumns[] = {"status", "lb_symbol", "lb_bid", "lb_ask", "op"};
  return column >= 0 && column < 5 ? kColumns[column] : "";
}

void SymbolDataAdapter::getView(int position, kit::SItemPanel* panel, const pugi::xml_node& xmlTemplate) {
  const int kind = GetRowKind(position);
  // Children are made and handlers subscribed on the first bind alone; doing it again on reuse
  // would run a click's handler several times. A blank row never gets children, so it comes
  // through here at each bind.
  if (panel->GetChildrenCount() == 0) {
    if (kind == kAddSymbolRow) {
      panel->SetAttribute("skin", "");
      panel->CreateChildren(kAddSymbolRowXml);
      if (kit::SWindow* add = panel->FindChildByName("btn_add")) {
        // The handler keeps this and reads addSymbol_ at the click, so a callback set later still
        // applies, and the adapter must outlive the row panels.
        add->SubscribeEvent(kit::EVT_CMD, [this](kit::EventArgs* e) {
          e->bubbleUp = false;
          if (addSymbol_) addSymbol_();
          return true;
        });
      }
      return;
    }
    if (kind == kBlankRow) {
      panel->SetAttribute("skin", "");
      return;
    }
    kit::InitPanel(panel, xmlTemplate);
    // Row panels are reused for other instruments: the handlers read the button's datum.
    if (kit::SWindow* op = panel->FindChildByName("btn_op")) {
      op->SubscribeEvent(kit::EVT_CMD, [](kit::EventArgs* e) {
        OnPositionsClick(e->sender);
        return true;
      });
    }
    if (kit::SWindow* fav = panel->FindChildByName("btn_fav")) {
      fav->SubscribeEvent(kit::EVT_CMD, [this](kit::EventArgs* e) {
        e->bubbleUp = false;
        OnFavoriteClick(e->sender);
        return true;
      });
    }
  }
  if (kind == kInstrumentRow) {
    IGoods* goods = goods_[static_cast<std::size_t>(position)];
    // Counted once, so the number drawn and the number noted in shown_ cannot differ.
    const int positions = QuoteShell::Get().CountPositions(goods->GetCode());
    FillInstrumentRow(goods, positions, panel);
    shown_[position] = Shown{PricesOf(goods), positions};
  }
}

// Takes the texts, colours and closed state that SetPrice draws from. The colours are compared
// too, since a price can keep its text and still change colour.
SymbolDataAdapter::RowPrices SymbolDataAdapter::PricesOf(IGoods* goods) {
  RowPrices p;
  FormattedValue bid = goods->Format(GoodsFieldId::kBid), ask = goods->Format(GoodsFieldId::kAsk);
  p.bid = std::move(bid.text);
  p.bidColor = std::move(bid.color);
  p.ask = std::move(ask.text);
  p.askColor = std::move(ask.color);
  p.closed = goods->IsTradingClosed();
  return p;
}

void SymbolDataAdapter::RefreshChangedRows() {
  // Rows are gathered first because binding one writes to shown_, which must not change while it
  // is being walked.
  std::vector<int> changed;
  for (const auto& [row, shown] : shown_) {
    IGoods* goods = GetGoodsAt(row);
    if (goods && !(PricesOf(goods) == shown.prices)) changed.push_back(row);
  }
  RebindRows(changed);
}

void SymbolDataAdapter::RefreshPositionCounts() {
  std::vector<int> changed;
  for (const auto& [row, shown] : shown_) {
    IGoods* goods = GetGoodsAt(row);
    // Compares the count alone; price changes are left to RefreshChangedRows.
    if (goods && QuoteShell::Get().CountPositions(goods->GetCode()) != shown.positions) changed.push_back(row);
  }
  RebindRows(changed);
}

void SymbolDataAdapter::RebindRows(const std::vector<int>& rows) {
  // A row on screen is bound again at once and noted anew; one scrolled away is forgotten.
  for (int row : rows) {
    // Erased before the notice: a bind made during the call stores a fresh note, which a later
    // erase would throw away.
    shown_.erase(row);
    notifyItemDataChanged(row);
  }
}

// Sets the cells and both buttons on every bind, in either state, because the panel may still hold
// another instrument's values. Anything added here needs its opposite case set as well.
void SymbolDataAdapter::FillInstrumentRow(IGoods* g, int count, kit::SItemPanel* panel) {
  panel->SetVisible(true, false);
  panel->SetUserData(g->GetId());
  SetCellText(panel->FindChildByName("lb_symbol"), g->GetNameText());

  if (kit::SWindow* op = panel->FindChildByName("btn_op")) {
    if (count < 1) {
      op->SetAttribute("cursor", "arrow");
      // A zero datum makes OnPositionsClick ignore the button while there are no positions.
      op->SetUserData(0);
      op->SetWindowText(std::string_view());
      op->SetAttribute("skin", g->GetTradeFlag() != 0 ? "skn_icon_trade" : "skn_icon_trade_no");
    } else {
      op->SetUserData(g->GetId());
      op->SetAttribute("skin", "skn_num_bg");
      op->SetAttribute("cursor", "hand");
      // 9 shows as "9", 10 and above as "9+", which keeps the badge to two characters.
      op->SetWindowText(count < 10 ? std::to_string(count) : std::string("9+"));
    }
  }

  const bool closed = g->IsTradingClosed();
  SetPrice(panel->FindChildByName("lb_bid"), g, GoodsFieldId::kBid, closed);
  SetPrice(panel->FindChildByName("lb_ask"), g, GoodsFieldId::kAsk, closed);
  SetCellText(panel->FindChildByName("lb_webName"), g->GetWebNameText());

  if (kit::SWindow* fav = panel->FindChildByName("btn_fav")) {
    const bool favorite = g->IsFavorite();
    fav->SetAttribute("skin", favorite ? "skn_icon_fav" : "skn_icon_fav_no");
    // The star glyph shows the state where the skin draws no icon of its own.
    fav->SetWindowText(favorite ? std::string_view("\u2605") : std::string_view("\u2606"));
    fav->SetAttribute("colorText", favorite ? "@color/accent" : "@color/text_muted");
    fav->SetAttribute("tip", favorite ? "2_41" : "2_40");
    // This datum is the instrument's address, while btn_op and the panel carry its id. The
    // instrument must therefore live as long as a row can be clicked.
    fav->SetUserData(reinterpret_cast<intptr_t>(g));
  }
}

void SymbolDataAdapter::OnFavoriteClick(kit::SWindow* button) {
  auto* g = reinterpret_cast<IGoods*>(button->GetUserData());
  if (!g) return;
  const std::string code = g->GetCode();
  // The rows are drawn again when the watchlist announces the change (3030).
  if (g->IsFavorite()) {
    // The flag is flipped before the watchlist is told, so rows drawn on its announcement read the
    // new state from IsFavorite.
    g->SetFavorite(0);
    favorites_->RemoveFavorite(code);
  } else {
    g->SetFavorite(1);
    favorites_->AddFavorite(code);
  }
}

void SymbolDataAdapter::OnPositionsClick(kit::SWindow* button) {
  const auto id = static_cast<uint32_t>(button->GetUserData());
  if (id == 0) return;
  CUATracker::GetInstance().Track("1_1_8", "");
  win::HWND main = AppServices::GetMainHwnd();
  // Posted, so the main window acts after this click handler has returned; the message carries the
  // instrument id as its first parameter.
  if (main && win::IsWindow(main)) win::PostMessage(main, WM_SHOW_SYMBOL_POSITIONS, id, 0);
}
