/*
 * Checks the reading and the building of spreadsheet links against each other.
 * googleSheetReference takes a URL and gives the spreadsheet's id with the sheet's gid, or
 * nothing; sheetCSVExportURL turns such a pair into a CSV download address. The second test feeds
 * a built address back to the reader, so the two must agree on path and query.
 */
#include "documents/SheetLink.h"
#include "support/ScopedEnvironment.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

TEST(SheetLinkTest, FindsSpreadsheetAndSheet) {
  const QString host = QString::fromLatin1(kSpreadsheetHost);
  // A gid in the query wins over one in the fragment ("?gid=5#gid=6" gives 5), and with neither
  // the sheet is "0". An encoded slash in the id or gid refuses the whole link; a bad gid does not
  // fall back to "0".
  const struct {
    QString url;
    std::optional<SheetReference> expected;
  } cases[] = {
      {"https://" + host + "/spreadsheets/d/AbC_12-x/edit?gid=345", SheetReference{"AbC_12-x", "345"}},
      {"https://" + host + "/spreadsheets/d/AbC/edit#gid=678", SheetReference{"AbC", "678"}},
      {"https://" + host + "/spreadsheets/d/AbC/edit#range=A1&gid=9&x=1", SheetReference{"AbC", "9"}},
      {"https://" + host + "/spreadsheets/d/AbC/edit?usp=sharing#gid=11", SheetReference{"AbC", "11"}},
      {"https://" + host + "/spreadsheets/d/AbC/edit?gid=5#gid=6", SheetReference{"AbC", "5"}},
      {"https://" + host + "/spreadsheets/d/AbC", SheetReference{"AbC", "0"}},
      {"https://" + host.toUpper() + "/spreadsheets/u/0/d/AbC/edit", std::nullopt},
      {"https://" + host.toUpper() + "/a/b/spreadsheets/d/AbC/", SheetReference{"AbC", "0"}},
      {"https://" + host + "/spreadsheets/d/", std::nullopt},
      {"https://" + host + "/document/d/AbC/edit", std::nullopt},
      {"https://sheets.example.org/spreadsheets/d/AbC/edit", std::nullopt},
      {"https://" + host + "/spreadsheets/d/..%2F..%2Fetc/edit", std::nullopt},
      {"https://" + host + "/spreadsheets/d/AbC/edit?gid=1%2F2", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(googleSheetReference(QUrl(c.url)), c.expected) << c.url.toStdString();
  }
}

TEST(SheetLinkTest, ExportAddressNamesTheSheetAsCsv) {
  ScopedEnvironment environment;
  // The default host is expected below, so a value inherited from the surrounding shell has to go
  // first.
  environment.unset("TARNWICK_SHEETS_BASE_URL");
  const QUrl url = sheetCSVExportURL({"AbC", "42"}).value();
  EXPECT_EQ(url.scheme(), "https");
  EXPECT_EQ(url.host(), QString::fromLatin1(kSpreadsheetHost));
  EXPECT_EQ(url.path(), "/spreadsheets/d/AbC/export");
  const QUrlQuery query(url);
  EXPECT_EQ(query.queryItemValue("format"), "csv");
  EXPECT_EQ(query.queryItemValue("gid"), "42");
  EXPECT_EQ(googleSheetReference(url), (SheetReference{"AbC", "42"})) << "the export address names the same sheet";

  // The base's path stays and its final slash is not doubled. Comparing whole URLs also fixes the
  // order of the query items, format before gid.
  environment.set("TARNWICK_SHEETS_BASE_URL", "http://127.0.0.1:9/sheets/");
  EXPECT_EQ(sheetCSVExportURL({"AbC", "42"}),
            QUrl("http://127.0.0.1:9/sheets/spreadsheets/d/AbC/export?format=csv&gid=42"));
  // An ftp base gives no address at all, not one on the default host.
  environment.set("TARNWICK_SHEETS_BASE_URL", "ftp://127.0.0.1");
  EXPECT_EQ(sheetCSVExportURL({"AbC", "42"}), std::nullopt);
}
