// The style windows of the drawing tools as the manager opens and closes them: the text window
// of a text note and the line-style window of every other drawing. Each exists at most once in
// the process; opening it for another drawing moves it there. A drawing about to be deleted is
// forgotten first (ForgetDrawToolTarget): its window closes without writing into it.
//
// The colour dialog is the program's; the shell installs it (SetDrawToolColorChooser).
//
// User-interface thread only.
#pragma once

#include "drawtool/DrawToolStyleParts.h"
#include "drawtool/IDrawToolOwner.h"
#include "platform/win/Types.h"

class CBoxTool;
class CDrawTool;
class CTextTool;
class XDrawToolEditTextWnd;
class XDrawToolLineStyleWnd;

// Opens (or moves) the text window for a text note at the chart point (x, y) + (16, 16).
void OpenTextEditor(win::HWND chart, int x, int y, CTextTool* tool, IDrawToolOwner* owner);
void CloseTextEditor();
bool IsTextEditorVisible();
// Opens (or moves) the line-style window 12 px below the mouse; the chart keeps the mouse.
void OpenLineStyleWindow(CBoxTool* tool, IDrawToolOwner* owner);
void CloseLineStyleWindow();
bool IsLineStyleWindowVisible();
// The windows open now, or null.
XDrawToolEditTextWnd* GetTextEditor();
XDrawToolLineStyleWnd* GetLineStyleWindow();

// The drawing goes: a window editing it forgets it and closes.
void ForgetDrawToolTarget(CDrawTool* tool);
// The owner goes: the windows stop calling it and close.
void ForgetDrawToolManager(IDrawToolOwner* owner);
