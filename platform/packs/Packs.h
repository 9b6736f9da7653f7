#pragma once
// Start-up of the component packs (the GIF pack has its own): registers the shade button
// and panel, the flat spin edits, the URL label and the menu styler with the description
// reader.

void PacksInitialization();
void PacksFinalization();
