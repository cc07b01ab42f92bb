// The line database in the station window: the set-up view's fields for it (kept in the
// profile, a password never shown), and the header's line for an outage, worded from its
// values in the window's language; with a real server, through the set-up view's Start.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>

#include "stationui/station_language.h"
#include "stationui/station_profile.h"
#include "stationui/station_window.h"
#include "tests/stationui/station_fixture.h"
#include "tests/support/command.h"
#ifdef UARTBURN_WITH_DATABASE
#include "tests/database/line_fixture.h"
#endif

namespace uartburn {
namespace {

using database::DatabaseOutage;
using database::FaultKind;

// 10:32 today, local time, as the header shows it.
std::chrono::system_clock::time_point TenThirtyTwo() {
  const QDateTime at(QDate::currentDate(), QTime(10, 32));
  return std::chrono::system_clock::time_point(std::chrono::seconds(at.toSecsSinceEpoch()));
}

TEST(DatabaseOutageHeader, SaysSinceWhenTheLeaseAndTheBacklogInTheWindowsLanguage) {
  struct Case {
    const char* name;
    DatabaseOutage outage;
    const char* english;
    const char* chinese;
  };
  const auto away = [](std::optional<std::size_t> lease, std::size_t waiting) {
    DatabaseOutage o;
    o.awaySince = TenThirtyTwo();
    o.leaseLeft = lease;
    o.recordsWaiting = waiting;
    return o;
  };
  const auto pooled = [](DatabaseOutage o) {
    o.pool = true;
    return o;
  };
  const auto refused = [](FaultKind kind, std::size_t waiting) {
    DatabaseOutage o;
    o.refused = kind;
    o.recordsWaiting = waiting;
    o.leaseLeft = 2;  // the pool's lease matters only while the database is away
    return o;
  };
  const Case cases[] = {
      {"the lease carries on", away(3, 12),
       "database unreachable since 10:32; 3 values left in the lease; 12 records waiting to be "
       "sent",
       "数据库自 10:32 起无法连接；租约中还剩 3 个值；12 条记录等待发送"},
      {"the lease is spent", away(0, 1),
       "database unreachable since 10:32; no serial value left in the lease; 1 record waiting to "
       "be sent",
       "数据库自 10:32 起无法连接；租约中已无序列号；1 条记录等待发送"},
      {"no pool, nothing waits", away(std::nullopt, 0), "database unreachable since 10:32",
       "数据库自 10:32 起无法连接"},
      {"a pool without a lease", pooled(away(std::nullopt, 2)),
       "database unreachable since 10:32; no serial value can be taken until it is back; 2 "
       "records waiting to be sent",
       "数据库自 10:32 起无法连接；数据库恢复前无法取得序列号；2 条记录等待发送"},
      {"one value left", away(1, 0), "database unreachable since 10:32; 1 value left in the lease",
       "数据库自 10:32 起无法连接；租约中还剩 1 个值"},
      {"no rights", refused(FaultKind::Rights, 5),
       "the database refuses the records: this login may not store them; 5 records waiting to be "
       "sent",
       "数据库拒收记录：此登录无权写入；5 条记录等待发送"},
      {"another schema", refused(FaultKind::Schema, 2),
       "the database's schema is not this program's version; 2 records waiting to be sent",
       "数据库结构的版本与本程序不符；2 条记录等待发送"},
      {"slow", refused(FaultKind::Slow, 2),
       "the database answers too slowly; 2 records waiting to be sent",
       "数据库应答太慢；2 条记录等待发送"},
      {"a refused line", refused(FaultKind::Data, 2),
       "the database refuses the records; 2 records waiting to be sent",
       "数据库拒收记录；2 条记录等待发送"},
      {"all well", DatabaseOutage{}, "", ""},
  };
  for (const char* lang : {"en", "zh"}) {
    const stationui::StationLanguage language(stationui::StationLocale(lang));
    stationui::StationHeader header;
    header.show();
    for (const Case& c : cases) {
      header.SetDatabaseOutage(c.outage);
      EXPECT_EQ(header.DatabaseText().toStdString(),
                std::string(lang) == "en" ? c.english : c.chinese)
          << lang << ": " << c.name;
      // Shown while it lasts, gone once the database takes the records again.
      EXPECT_EQ(header.Lines().back()->isVisible(), c.outage.Any()) << lang << ": " << c.name;
    }
  }
}

// A slot paused while the database is away speaks of a lease only where one was kept: without
// one, no value was in hand to begin with.
TEST(DatabaseAwayTile, SpeaksOfTheLeaseOnlyWhereOneWasKept) {
  testing::FakeEngine::Log engine;
  int beeps = 0;
  stationui::StationWindow window(testing::FakeSeams(engine, beeps, {}));
  ASSERT_EQ(window.Launch(testing::FakeSetup(testing::TempDir(), 1)).toStdString(), "");
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  struct Case {
    const char* lease;
    const char* english;
    const char* chinese;
  };
  const Case cases[] = {
      {"3",
       "the database is unreachable since 10:32 and no serial value is left in the lease; goes "
       "on by itself once the database is back",
       "数据库自 10:32 起无法连接，租约中已无序列号；数据库恢复后自动继续"},
      {"0",
       "the database is unreachable since 10:32 and no serial value can be taken meanwhile; "
       "goes on by itself once the database is back",
       "数据库自 10:32 起无法连接，在此期间本通道无法取得序列号；数据库恢复后自动继续"},
  };
  for (const char* lang : {"en", "zh"}) {
    const stationui::StationLanguage language(stationui::StationLocale(lang));
    for (const Case& c : cases) {
      station::SlotStatus away{station::SlotState::Paused, station::SlotCause::DatabaseAway,
                               "database unreachable since 10:32: English words"};
      away.awaySince = TenThirtyTwo();
      away.problem = {station::RunProblem::Kind::SerialPoolAway, {"line", c.lease}};
      engine.view->Status(0, away);
      testing::Deliver();
      EXPECT_EQ(window.Page()->Tile(0)->Look().detail.toStdString(),
                std::string(lang) == "en" ? c.english : c.chinese)
          << lang << ", lease " << c.lease;
    }
  }
}

// Types a line database and, where given, a pool and its lease into the set-up view, as a line
// engineer does.
void TypeDatabase(stationui::SetupView* view, const std::string& conninfo,
                  const std::string& pool = {}, int lease = -1) {
  view->DatabaseField()->setText(QString::fromStdString(conninfo));
  if (pool.empty()) return;
  view->SerialAtField()->setText(QString::number(testing::FlashBlocksBegin + 16));
  view->SerialPoolField()->setText(QString::fromStdString(pool));
  if (lease >= 0) view->SerialLeaseField()->setValue(lease);
}

// The station window with its sound kept quiet.
stationui::StationWindow::Seams Quiet() {
  stationui::StationWindow::Seams seams;
  seams.sound = [](stationui::SoundCue) {};
  return seams;
}

class SetupViewDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing::TempDir();
    setup = testing::FakeSetup(dir, 1);
    setup.logPath = dir + "/boards.jsonl";
  }
  std::string dir;
  stationui::StationSetup setup;
};

TEST_F(SetupViewDatabase, ItsFieldsGoIntoTheSetupAndThroughAProfileBackIntoTheFields) {
  stationui::SetupView view;
  view.Fill(setup);
  view.DatabaseField()->setText("service=line3");
  view.SerialAtField()->setText("0x3000");
  view.SerialPoolField()->setText(" line3-mac ");
  view.SerialLeaseField()->setValue(16);
  const stationui::StationSetup chosen = view.Setup();
  EXPECT_EQ(chosen.database, std::optional<std::string>("service=line3"));
  EXPECT_EQ(chosen.serialPool, "line3-mac");
  EXPECT_EQ(chosen.serialLease, 16);

  const std::string path = dir + "/line3.ini";
  ASSERT_TRUE(view.SaveProfile(QString::fromStdString(path))) << view.ErrorText().toStdString();
  const stationui::StationSetup loaded = stationui::LoadStationProfile(path);
  EXPECT_EQ(loaded.database, chosen.database);
  EXPECT_EQ(loaded.serialPool, "line3-mac");
  EXPECT_EQ(loaded.serialLease, 16);
  stationui::SetupView reopened;
  ASSERT_TRUE(reopened.OpenProfile(QString::fromStdString(path)));
  EXPECT_EQ(reopened.DatabaseField()->text(), "service=line3");
  EXPECT_EQ(reopened.SerialPoolField()->text(), "line3-mac");
  EXPECT_EQ(reopened.SerialLeaseField()->value(), 16);

  // Emptied, the station keeps its local files only.
  reopened.DatabaseField()->clear();
  reopened.SerialPoolField()->clear();
  reopened.SerialLeaseField()->setValue(0);
  const stationui::StationSetup local = reopened.Setup();
  EXPECT_EQ(local.database, std::nullopt);
  EXPECT_EQ(local.serialPool, "");
  EXPECT_EQ(local.serialLease, 0);
}

#ifdef UARTBURN_WITH_DATABASE
TEST_F(SetupViewDatabase, APasswordGivenIsShownAsStarsKeptForTheStartAndNeverSaved) {
  setup.database = "host=db password=s3cret dbname=uartburn";
  stationui::SetupView view;
  view.Fill(setup);
  EXPECT_EQ(view.DatabaseField()->text(), "host=db password=*** dbname=uartburn");
  EXPECT_EQ(view.Setup().database, setup.database);
  setup.imageSha256 = LoadFirmwareImage(setup.imagePath, false).sha256;
  const std::string path = dir + "/secret.ini";
  EXPECT_FALSE(view.SaveProfile(QString::fromStdString(path)));
  EXPECT_THAT(view.ErrorText().toStdString(), ::testing::HasSubstr("password"));
  EXPECT_THAT(view.ErrorText().toStdString(), ::testing::Not(::testing::HasSubstr("s3cret")));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
  {
    // Said in the window's language.
    const stationui::StationLanguage chinese(stationui::StationLocale("zh"));
    EXPECT_FALSE(view.SaveProfile(QString::fromStdString(path)));
    EXPECT_THAT(view.ErrorText().toStdString(), ::testing::HasSubstr("含有密码"));
    EXPECT_THAT(view.ErrorText().toStdString(), ::testing::Not(::testing::HasSubstr("holds")));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
  }
  // Changed around the stars, the password given stays, as it does once the field is left.
  view.DatabaseField()->setText("host=db2 password=*** dbname=uartburn");
  EXPECT_EQ(view.Setup().database,
            std::optional<std::string>("host=db2 password=s3cret dbname=uartburn"));
  view.DatabaseField()->setFocus();
  QTest::keyClick(view.DatabaseField(), Qt::Key_End);
  QTest::keyClicks(view.DatabaseField(), " port=5433");
  QTest::keyClick(view.DatabaseField(), Qt::Key_Return);
  EXPECT_EQ(view.DatabaseField()->text(), "host=db2 password=*** dbname=uartburn port=5433");
  EXPECT_EQ(view.Setup().database,
            std::optional<std::string>("host=db2 password=s3cret dbname=uartburn port=5433"));
  // Another string typed over it is the one taken.
  view.DatabaseField()->setText("service=line3");
  EXPECT_EQ(view.Setup().database, std::optional<std::string>("service=line3"));
}

// As a user gives it: typed into the field, then on to the next one. Shown in the clear until
// the field was left, where the start took it as typed.
TEST_F(SetupViewDatabase, APasswordTypedIsShownAsStarsOnceTheFieldIsLeft) {
  stationui::SetupView view;
  view.Fill(setup);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.activateWindow();
  view.DatabaseField()->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.DatabaseField()->hasFocus(); }, 2000));
  QTest::keyClicks(view.DatabaseField(), "host=db password=b1pw dbname=uartburn");
  QTest::keyClick(view.DatabaseField(), Qt::Key_Tab);
  EXPECT_FALSE(view.DatabaseField()->hasFocus());
  EXPECT_EQ(view.DatabaseField()->text(), "host=db password=*** dbname=uartburn");
  EXPECT_EQ(view.Setup().database,
            std::optional<std::string>("host=db password=b1pw dbname=uartburn"));
  // Typed over again, the new string is taken; one without a password stays as it is.
  view.DatabaseField()->setFocus();
  view.DatabaseField()->selectAll();
  QTest::keyClicks(view.DatabaseField(), "service=line3");
  QTest::keyClick(view.DatabaseField(), Qt::Key_Tab);
  EXPECT_EQ(view.DatabaseField()->text(), "service=line3");
  EXPECT_EQ(view.Setup().database, std::optional<std::string>("service=line3"));
}

// With the real engine and a real server: the set-up view's Start takes the station's values
// from the pool; the header says when the server goes away, with the lease left, and is clear
// again once it is back.
TEST_F(SetupViewDatabase, TheHeaderSaysTheOutageWithTheLeaseLeftAndClearsWhenTheServerIsBack) {
  database::testing::PgCluster cluster;
  database::testing::SetUpLine(cluster, 1, 100);
  // One board, flashed, then in place for a minute: the station holds it and takes no more.
  testing::SimProcess fixture({"--boards", "1", "--talk-for", "60000"});
  setup.ports = {fixture.path()};
  setup.settleSeconds = 0.3;
  const stationui::StationLanguage chinese(stationui::StationLocale("zh"));
  stationui::StationWindow window(Quiet());
  window.ShowSetup(setup);
  window.show();
  stationui::SetupView* view = window.Setup();
  TypeDatabase(view, cluster.Conninfo(), "line", 3);
  QTest::mouseClick(view->StartButton(), Qt::LeftButton);
  ASSERT_TRUE(window.Running()) << view->ErrorText().toStdString();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return testing::Slurp(setup.logPath).find("\"ok\"") != std::string::npos; }, 20000));
  stationui::StationHeader* header = window.Page()->Header();
  EXPECT_EQ(header->DatabaseText(), "");

  cluster.StopImmediately();
  // The board's record may still be on its way.
  const QRegularExpression away(
      "^数据库自 \\d\\d:\\d\\d 起无法连接；租约中还剩 3 个值(；1 条记录等待发送)?$");
  EXPECT_TRUE(QTest::qWaitFor([&] { return away.match(header->DatabaseText()).hasMatch(); }, 10000))
      << header->DatabaseText().toStdString();
  cluster.Start();
  EXPECT_TRUE(QTest::qWaitFor([&] { return header->DatabaseText().isEmpty(); }, 15000))
      << header->DatabaseText().toStdString();
  window.Stop();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window.Running(); }, 10000));
  // The board's record is in the database, with the pool's value that went into it.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return cluster.Sql(
                   "SELECT count(*) FROM uartburn.lines l JOIN uartburn.pool_values v ON "
                   "v.text = l.serial AND v.state = 'passed' WHERE l.result = 'ok'") == "1\n";
      },
      10000));
}

// A database the station cannot use is said at Start in the window's language, from its values:
// which pool is missing, both schema versions, the database with its password hidden; the
// English message stays the one the terminal gives.
TEST_F(SetupViewDatabase, ARefusingDatabaseIsSaidAtStartInTheWindowsLanguage) {
  database::testing::PgCluster cluster;
  database::testing::SetUpLine(cluster, 1, 100);
  const std::string unreachable =
      "host=127.0.0.1 port=1 dbname=uartburn password=s3cret connect_timeout=2";
  struct Case {
    const char* name;
    std::string conninfo;
    const char* pool;  // "": records only
    std::function<void()> before;
    const char* english;
    std::vector<std::string> chinese;  // what the Chinese names
  };
  const Case cases[] = {
      {"no such pool",
       cluster.Conninfo(),
       "elsewhere",
       [] {},
       "there is no serial pool named 'elsewhere'",
       {"elsewhere", "序列号池"}},
      {"unreachable",
       unreachable,
       "line",
       [] {},
       "cannot be reached",
       {"password=***", "无法连接"}},
      {"login refused",
       cluster.TcpConninfo("uartburn_admin", "s3cret"),
       "line",
       [] {},
       "password authentication failed",
       {"password=***", "拒绝登录"}},
      {"TLS refused",
       cluster.TcpConninfo("uartburn_admin", "s3cret") + " sslmode=require",
       "line",
       [] {},
       "SSL",
       {"password=***", "sslmode", "加密连接"}},
      {"newer schema, with a pool",
       cluster.Conninfo(),
       "line",
       [&] { cluster.Sql("UPDATE uartburn.schema_version SET version = 99"); },
       "holds uartburn schema version 99; this program knows version 3",
       {"第 99 版", "第 3 版"}},
      {"newer schema, records only",
       cluster.Conninfo(),
       "",
       [] {},
       "holds uartburn schema version 99; this program knows version 3",
       {"第 99 版", "第 3 版"}},
      {"no schema",
       cluster.Conninfo(),
       "",
       [&] { cluster.Sql("DROP SCHEMA uartburn CASCADE"); },
       "holds no uartburn schema",
       {"没有 uartburn 数据库结构", "第 3 版"}},
  };
  for (const Case& c : cases) {
    c.before();
    for (const char* lang : {"en", "zh"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + lang);
      const stationui::StationLanguage language(stationui::StationLocale(lang));
      stationui::StationWindow window(Quiet());
      window.ShowSetup(setup);
      window.show();
      stationui::SetupView* view = window.Setup();
      TypeDatabase(view, c.conninfo, c.pool);
      QTest::mouseClick(view->StartButton(), Qt::LeftButton);
      EXPECT_FALSE(window.Running());
      const std::string shown = view->ErrorText().toStdString();
      EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
      if (std::string(lang) == "en") {
        EXPECT_NE(shown.find(c.english), std::string::npos) << shown;
        continue;
      }
      for (const std::string& named : c.chinese) {
        EXPECT_NE(shown.find(named), std::string::npos) << named << ": " << shown;
      }
      EXPECT_EQ(shown.find(c.english), std::string::npos) << shown;
      EXPECT_EQ(shown.find("database ("), std::string::npos) << shown;
    }
  }
}

// A pool removed under a running station: the tile names the pool that is gone, in the
// window's language, not a database that cannot be reached.
TEST_F(SetupViewDatabase, APoolRemovedUnderTheStationIsNamedOnTheTile) {
  database::testing::PgCluster cluster;
  database::testing::SetUpLine(cluster, 1, 100);
  testing::SimProcess fixture({"--boards", "3", "--talk-for", "300", "--away", "600"});
  setup.ports = {fixture.path()};
  setup.settleSeconds = 0.2;
  const stationui::StationLanguage chinese(stationui::StationLocale("zh"));
  stationui::StationWindow window(Quiet());
  window.ShowSetup(setup);
  window.show();
  stationui::SetupView* view = window.Setup();
  TypeDatabase(view, cluster.Conninfo(), "line");
  QTest::mouseClick(view->StartButton(), Qt::LeftButton);
  ASSERT_TRUE(window.Running()) << view->ErrorText().toStdString();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return testing::Slurp(setup.logPath).find("\"ok\"") != std::string::npos; }, 20000));
  cluster.Sql("DELETE FROM uartburn.pool_values WHERE pool = 'line'");
  cluster.Sql("DELETE FROM uartburn.pools WHERE name = 'line'");
  stationui::SlotTile* tile = window.Page()->Tile(0);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return tile->Model().status.cause == station::SlotCause::NoSerialLeft; }, 20000))
      << tile->Look().detail.toStdString();
  const std::string detail = tile->Look().detail.toStdString();
  EXPECT_NE(detail.find("没有名为 line 的序列号池"), std::string::npos) << detail;
  EXPECT_EQ(detail.find("无法连接"), std::string::npos) << detail;
  window.Stop();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window.Running(); }, 10000));
}

// The lease spent while the server is away, or no lease kept: the tile and the header say that
// cause in the window's language (not the serial settings, no lease where there is none), and
// the slot goes on by itself once the server is back.
TEST_F(SetupViewDatabase, ASpentLeaseDuringAnOutageIsTheTilesCauseAndTheSlotGoesOnWhenItIsBack) {
  struct Case {
    int lease;
    const char* tile;
    const char* header;
  };
  const Case cases[] = {
      {1, "^数据库自 \\d\\d:\\d\\d 起无法连接，租约中已无序列号；数据库恢复后自动继续$",
       "^数据库自 \\d\\d:\\d\\d 起无法连接；租约中已无序列号"},
      {0, "^数据库自 \\d\\d:\\d\\d 起无法连接，在此期间本通道无法取得序列号；数据库恢复后自动继续$",
       "^数据库自 \\d\\d:\\d\\d 起无法连接；数据库恢复前无法取得序列号"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("lease " + std::to_string(c.lease));
    setup.logPath = dir + "/boards-lease-" + std::to_string(c.lease) + ".jsonl";
    database::testing::PgCluster cluster;
    database::testing::SetUpLine(cluster, 1, 100);
    testing::SimProcess fixture({"--boards", "4", "--talk-for", "300", "--away", "600"});
    setup.ports = {fixture.path()};
    setup.settleSeconds = 0.2;
    setup.count = 3;
    const stationui::StationLanguage chinese(stationui::StationLocale("zh"));
    stationui::StationWindow window(Quiet());
    window.ShowSetup(setup);
    window.show();
    stationui::SetupView* view = window.Setup();
    TypeDatabase(view, cluster.Conninfo(), "line", c.lease);
    QTest::mouseClick(view->StartButton(), Qt::LeftButton);
    ASSERT_TRUE(window.Running()) << view->ErrorText().toStdString();
    const auto records = [&] {
      const std::string log = testing::Slurp(setup.logPath);
      return std::count(log.begin(), log.end(), '\n');
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return records() >= 1; }, 20000));

    cluster.StopImmediately();
    stationui::SlotTile* tile = window.Page()->Tile(0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return tile->Model().status.cause == station::SlotCause::DatabaseAway; }, 20000))
        << tile->Look().detail.toStdString();
    EXPECT_EQ(tile->Look().word.toStdString(), "暂停");
    EXPECT_TRUE(QRegularExpression(c.tile).match(tile->Look().detail).hasMatch())
        << tile->Look().detail.toStdString();
    stationui::StationHeader* header = window.Page()->Header();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QRegularExpression(c.header).match(header->DatabaseText()).hasMatch(); },
        5000))
        << header->DatabaseText().toStdString();

    // Back: no Enter, no click; the slot takes its value and finishes the count.
    cluster.Start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return records() >= 3; }, 30000))
        << tile->Look().detail.toStdString();
    EXPECT_NE(tile->Model().status.cause, station::SlotCause::DatabaseAway);
    window.Stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.Running(); }, 10000));
    EXPECT_EQ(cluster.Sql("SELECT count(*) FROM uartburn.pool_values WHERE state = 'passed'"),
              "3\n");
  }
}

// Stop and Start from the header: the run goes on, so the second part's lines have ids of their
// own and the database keeps every line of the log (it keeps a line once by its record_id), so
// every passed board is in the serial -> board lookup.
TEST_F(SetupViewDatabase, AStopAndStartLoseNoLineOfTheLogInTheDatabase) {
  database::testing::PgCluster cluster;
  database::testing::SetUpLine(cluster, 1, 100);
  testing::SimProcess fixture({"--boards", "6", "--talk-for", "300", "--away", "600"});
  setup.ports = {fixture.path()};
  setup.settleSeconds = 0.2;
  setup.stationId = "S";
  setup.database = cluster.Conninfo();
  setup.serialAt = std::to_string(testing::FlashBlocksBegin + 16);
  setup.serialPool = "line";
  stationui::StationWindow window(Quiet());
  ASSERT_EQ(window.Launch(setup).toStdString(), "");
  window.show();
  stationui::StationPage* page = window.Page();
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->Totals().Passed() == 2; }, 20000));
  window.Stop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Running(); }, 10000));
  QTest::mouseClick(page->Header()->StartButton(), Qt::LeftButton);
  ASSERT_TRUE(window.Running());
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->Totals().Passed() == 4; }, 30000));
  window.Stop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Running(); }, 10000));

  const std::string log = testing::Slurp(setup.logPath);
  const std::string lines = std::to_string(std::count(log.begin(), log.end(), '\n')) + "\n";
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return cluster.Sql("SELECT count(*) FROM uartburn.lines") == lines; }, 10000))
      << log;
  EXPECT_EQ(cluster.Sql("SELECT count(*) FROM uartburn.serial_lookup WHERE result = 'ok'"), "4\n");
  EXPECT_EQ(cluster.Sql("SELECT count(*) FROM uartburn.pool_values WHERE state = 'passed'"), "4\n");
}
#endif

}  // namespace
}  // namespace uartburn
