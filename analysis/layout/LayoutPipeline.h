// The layout pipelines: the fixed sequence of layout steps that leaves a page
// in the shape its output format's writer expects (flowing text for Word,
// RTF, DOC and TXT; independent boxes for PPTX, XLSX and CSV; their OCR
// variants). Each runs once per page, in place, on the thread converting the
// page; nothing fails. Afterwards the page's table list is empty: its tables
// sit in blocks, in columns of their own, or among the out-of-flow items.
#pragma once

#include "analysis/layout/LayoutStop.h"
#include "model/TextPage.h"

// Word, RTF, DOC and TXT pages: lines assembled, blocks and columns cleaned
// up, column sections built; blocks by y, columns by x, lines by y; tables
// outside a block's first column moved out of the flow; empty lines, columns
// and blocks removed. Every pipeline here ends early, leaving the page not
// laid out, when `stopped` asks it to.
void LayoutFlowPage(nsPDFData::CTextPage& page, LayoutStop stopped = nullptr);
// PPTX, XLSX and CSV pages: as the flow pipeline up to the clean-up, then
// blocks merged by their column gaps, and every table made the only line of
// its own column (out-of-flow tables too).
void LayoutBoxedPage(nsPDFData::CTextPage& page, LayoutStop stopped = nullptr);
// OCR pages of Word, RTF and DOC: the flow steps with one font size per
// table, then the line font sizes smoothed.
void LayoutOcrFlowPage(nsPDFData::CTextPage& page, LayoutStop stopped = nullptr);
// OCR pages of PPTX, XLSX and CSV: the boxed steps without line assembly (OCR
// delivers lines), then the line font sizes smoothed.
void LayoutOcrBoxedPage(nsPDFData::CTextPage& page, LayoutStop stopped = nullptr);

// Gives runs of lines whose most common sizes stay within 2 points of each
// other the run's largest size, column by column.
void SmoothLineFontSizes(nsPDFData::CTextPage& page);

// Runs the layout that the page conversion runs for `format` (an OutputFormat
// code) on a page built by extraction (`ocrPage` false) or by OCR; Word, RTF
// and DOC pages are laid out only in Word layout mode 1 or 2. Formats without
// layout leave the page as it is. Also the entry point for inspection tools.
// A layout that `stopped` stopped leaves the page whole but not laid out: the
// caller asks `stopped` again afterwards and drops the page.
void RunFormatLayout(nsPDFData::CTextPage& page, int format, bool ocrPage, int wordLayoutMode = 1,
                     LayoutStop stopped = nullptr);
