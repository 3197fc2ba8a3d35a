#pragma once
// Helpers for windows and grids.
class QTableView;
class QWidget;

bool IsTopMost(const QWidget* window);
// Each column as wide as its widest text plus 10 pixels and the grid line.
void AutoSizeGridCols(QTableView* grid);
