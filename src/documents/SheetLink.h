#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Links to a shared online spreadsheet, which open as a CSV snapshot of one sheet.
struct SheetReference {
  QString spreadsheetId;
  QString gid;  // the sheet inside the spreadsheet; "0" is the first

  bool operator==(const SheetReference&) const = default;
};

// The one host that serves shared spreadsheets.
inline constexpr const char* kSpreadsheetHost = "docs.google.com";

// The spreadsheet and sheet a link names: the host must be the spreadsheet host, the path
// must hold "spreadsheets", "d", then the id; the gid comes from the query, else from
// "gid=" in the fragment, else "0". Ids and gids that could not be real (anything but
// letters, digits, "-" and "_", or a gid that is not a number) give nothing, since both end
// up in an address and in a file name.
std::optional<SheetReference> googleSheetReference(const QUrl& url);

// The address of the CSV export of that sheet, on the spreadsheet service or on the base URL
// that TARNWICK_SHEETS_BASE_URL names instead; none when that variable names no usable base.
std::optional<QUrl> sheetCSVExportURL(const SheetReference& reference);
