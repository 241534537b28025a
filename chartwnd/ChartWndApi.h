// The public entry point of the chart windows for the application shell.
//
// At start-up, after the kit application exists and before the main window's layout loads:
//   chartwnd::RegisterChartControls();                       // layout tags of the chart windows
//   chartwnd::RegisterChartWndClasses(RegisterRealWndClass);  // "SChartWnd", "XChartWnd", ...
//   chartwnd::InstallChartHooks();                           // head bars, parameter dialog, statistics box
// The main window's layout then places <realwnd wndclass="SChartWnd"/> (the main chart) and
// <realwnd wndclass="XChartWnd"><params layout="LAYOUT:XML_SIMPLE_CHART"/></realwnd> (the
// small hosts); the shell's host creates them, registers them for broadcasts and sends
// WM_INITDIALOG. To switch what a window shows, use the functions below on the created window
// (or post WM_SELECT_SYMBOL / 3105 to its handle).
//
// User-interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/win/Types.h"

namespace kit {
class SHostWnd;
class SRealWnd;
}

namespace chartwnd {

// A factory of one window class, as the shell's native-window host takes it: it makes the
// window object, the host creates the native window as a child and owns the object.
using WndFactory = std::function<std::unique_ptr<kit::SHostWnd>(kit::SRealWnd* element)>;
using ClassRegistrar = std::function<void(const std::string& wndClass, WndFactory factory)>;

// "SChartWnd" (main chart window), "XChartWnd" (small host; layout from the element's params
// "layout") and "XComparePeriodWnd".
void RegisterChartWndClasses(const ClassRegistrar& registerClass);
// Layout tags "klineblock", "chart", "childwnd", "cdtime", "kchart" with the kit's factory. Again after a
// kit reset.
void RegisterChartControls();
// Hooks of the chart engine: pane head bars, the parameter dialog of the chart menu's command
// 21, the interval statistics box.
void InstallChartHooks();

// The main chart window as a child of parent (not through a layout); the caller owns it.
std::unique_ptr<kit::SHostWnd> CreateMainChartWnd(win::HWND parent, int x, int y, int cx, int cy);

// On a window made by these factories (or CreateMainChartWnd): show an instrument (catalogue
// id; an unknown id keeps the one shown) / switch the period (KLinePeriod 0..10). False when the
// window is not a chart window of this subsystem.
bool ShowInstrument(kit::SHostWnd* window, int goodsId);
bool SetPeriod(kit::SHostWnd* window, int period);

}  // namespace chartwnd
