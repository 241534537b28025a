#pragma once
// Registers the program's own controls and skins with the kit's object factory, under their
// layout tags. The shell calls it at start-up before the first layout loads, and again after
// the kit's application is reset (tests).

void RegisterCtrls();
