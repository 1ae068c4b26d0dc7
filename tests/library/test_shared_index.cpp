// The library's index on both backends: one table of searches run against an SQLite file and a
// PostgreSQL server of the test's own (a row that passes on one and fails on the other fails),
// four programs writing one index at once, a program killed while it writes, an index of a
// newer schema, a server out of reach or gone, and media known by what they hold wherever they
// are. The PostgreSQL cases are skipped, with the reason, where the server programs are absent.

#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "library/IndexDatabase.h"
#include "library/LibraryIndex.h"
#include "library/Postings.h"
#include "tests/support/FileTree.h"
#include "tests/support/PostgresServer.h"

namespace {

void WriteTranscript(const QString& path, const QStringList& sections) {
  QStringList lines;
  for (int k = 0; k < sections.size(); ++k) {
    lines << QStringLiteral("<p><a name=\"SECTION%1\"></a>").arg(k + 1) << sections[k] << "</p>";
  }
  WriteLines(path, lines);
}

// A talk of two slides and two transcript sections in each language given.
void WriteTalk(const QString& medium, const QString& folder, const QString& slide2,
               const QMap<QString, QStringList>& transcripts, const QString& details) {
  const QString data = medium + "/Data/" + folder;
  WriteLines(data + "/database.txt",
             {"SlideMode=0", "MediaMode=0", "ShowDetails=True", "UserDefined=Recorded in Lyon"});
  WriteLines(data + "/events.txt",
             {"0~0~Deck~1~Welcome", "2~0~1", "0~6000~Deck~2~" + slide2, "2~12000~2"});
  for (auto it = transcripts.cbegin(); it != transcripts.cend(); ++it)
    WriteTranscript(data + "/transcripts/" + it.key() + ".html", it.value());
  WriteLines(data + "/details.txt", {details});
}

// The table's shelf: a keynote in English and French, a lecture in German and a language no
// stemmer knows.
void WriteSearchShelf(const QString& shelf) {
  const QString d1 = shelf + "/Disc1";
  WriteLines(d1 + "/Data/config.txt", {"Presentations 1", "Archive keynote", "Keynote"});
  WriteTalk(
      d1, "Keynote", "Agenda of the day",
      {{"ENGLISH", {"Good morning and welcome.", "Our studies of the lighthouse archive."}},
       {"FRENCH", {"Bonjour et bienvenue.", "La première de notre archive; un cheval blanc."}}},
      "Speaker: Claire Martin");
  const QString d2 = shelf + "/Disc2";
  WriteLines(d2 + "/Data/config.txt", {"Presentations 1", "Winter lecture", "Lecture"});
  WriteTalk(d2, "Lecture", "Deployment plan",
            {{"GERMAN", {"Der Vortrag beginnt.", "Über die Sammlung."}},
             {"KLINGON", {"Qapla batlh", "tlhIngan Hol"}}},
            "Speaker: Ana Lopes");
}

// A disc for the ranking: five English sections of one talk that all hold "harbour", two of them
// "tides" too. The fourth holds "harbour" four times, the fifth "tides" four times and is the
// longer one: ranked by place and length alone the fourth would come first for "harbour tide".
void WriteRankingDisc(const QString& medium) {
  WriteLines(medium + "/Data/config.txt", {"Presentations 1", "Coastal survey", "Survey"});
  const QString data = medium + "/Data/Survey";
  WriteLines(data + "/database.txt", {"SlideMode=0", "MediaMode=0"});
  WriteLines(data + "/events.txt", {"2~0~1", "2~3000~2", "2~6000~3", "2~9000~4", "2~12000~5"});
  WriteTranscript(data + "/transcripts/ENGLISH.html",
                  {"The harbour opens at dawn.", "Boats leave the harbour early.",
                   "A harbour of fishing boats.",
                   "Harbour walls, harbour boats, harbour crews and the harbour at high tide.",
                   "Tides, tides and more tides: the tides of spring reach the harbour steps."});
}

// A medium of n talks, each with slides and sections enough that reading it takes a while.
void WriteBigMedium(const QString& medium, const QString& name, int talks, int sections) {
  QStringList config{QStringLiteral("Presentations %1").arg(talks)};
  for (int t = 1; t <= talks; ++t)
    config << QStringLiteral("%1 talk %2").arg(name).arg(t) << QStringLiteral("T%1").arg(t);
  WriteLines(medium + "/Data/config.txt", config);
  for (int t = 1; t <= talks; ++t) {
    const QString data = medium + QStringLiteral("/Data/T%1").arg(t);
    WriteLines(data + "/database.txt", {"SlideMode=0", "MediaMode=0"});
    QStringList events;
    QStringList english;
    for (int s = 1; s <= sections; ++s) {
      events << QStringLiteral("2~%1~%2").arg(s * 1000).arg(s);
      english << QStringLiteral(
                     "Section %1 of %2 talk %3 about harbour number %4 and more words "
                     "to read in it.")
                     .arg(s)
                     .arg(name)
                     .arg(t)
                     .arg(s % 7);
    }
    WriteLines(data + "/events.txt", events);
    WriteTranscript(data + "/transcripts/ENGLISH.html", english);
  }
}

struct Run {
  int code = -1;
  QString out;
  QString err;
};

// The passages each medium holds in an index, by identity: title, presentation count and
// passage count of each of its presentations.
QMap<QString, QString> Contents(const QString& location) {
  QMap<QString, QString> out;
  library::LibraryIndex index(location);
  if (!index.Open()) return out;
  for (const library::MediumEntry& m : index.Media()) {
    QStringList parts{QString::number(m.presentations.size())};
    for (const library::PresentationEntry& p : m.presentations) {
      int passages = 0;
      index.Passages(p.id, [&](const library::StoredPassage&) { ++passages; });
      parts << p.title + u'=' + QString::number(passages);
    }
    out.insert(m.identity, parts.join(u' '));
  }
  return out;
}

}  // namespace

class SharedIndexTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void SearchTable_data();
  void SearchTable();
  void SearchOfSomeMedia_data();
  void SearchOfSomeMedia();
  void SearchChangesNothing();
  void StatementsKeptAreBounded();
  void FourProgramsAtOnce_data();
  void FourProgramsAtOnce();
  void KilledUpdateLeavesTheIndexAsBefore_data();
  void KilledUpdateLeavesTheIndexAsBefore();
  void NewerSchemaIsRefused_data();
  void NewerSchemaIsRefused();
  void ServerOutOfReachOrGone();
  void MediaKnownByWhatTheyHold();
  void SchemaFiveIsUpgradedInPlace();
  void ListsReadBackFromTheirBlocks();
  void cleanupTestCase();

 private:
  // The backends to run a case on: "sqlite" always, "postgres" where a server could be started.
  QStringList Backends() const;
  // A fresh index of that backend, by its address.
  QString FreshIndex(const QString& backend, const QString& name);
  Run Ambrel(const QStringList& args, const QString& host = QString(), QProcess* started = nullptr);

  QTemporaryDir home_;
  testsupport::PostgresServer server_;
  QString noServer_;  // why the PostgreSQL cases are skipped
  QString shelf_;
  QMap<QString, QString> tableIndex_;  // backend -> the search table's index
  int fresh_ = 0;
};

QStringList SharedIndexTest::Backends() const {
  return noServer_.isEmpty() ? QStringList{"sqlite", "postgres"} : QStringList{"sqlite"};
}

QString SharedIndexTest::FreshIndex(const QString& backend, const QString& name) {
  const QString unique = QStringLiteral("%1_%2").arg(name).arg(++fresh_);
  if (backend == "sqlite") return "sqlite:" + home_.path() + "/" + unique + ".sqlite";
  QString error;
  if (!server_.CreateDatabase(unique, &error)) qWarning("%s", qPrintable(error));
  return server_.Uri(unique);
}

Run SharedIndexTest::Ambrel(const QStringList& args, const QString& host, QProcess* started) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CACHE_HOME", home_.path() + "/cache");
  // Each program its own remembered folders: they are not what is tested here.
  env.insert("XDG_CONFIG_HOME", home_.path() + "/config-" + QString::number(++fresh_));
  if (!host.isEmpty()) env.insert("AMBREL_HOST", host);
  QProcess own;
  QProcess& p = started ? *started : own;
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(TEST_BIN_DIR "/Ambrel"), args);
  Run run;
  if (started) return run;
  if (!p.waitForFinished(300000)) {
    p.kill();
    p.waitForFinished();
    return run;
  }
  run.out = QString::fromUtf8(p.readAllStandardOutput());
  run.err = QString::fromUtf8(p.readAllStandardError());
  run.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return run;
}

void SharedIndexTest::initTestCase() {
  qputenv("XDG_CACHE_HOME", QFile::encodeName(home_.path() + "/cache"));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.path() + "/config"));
  shelf_ = home_.path() + "/shelf";
  WriteSearchShelf(shelf_);
  WriteRankingDisc(shelf_ + "/Disc3");
  if (!server_.Start(&noServer_)) {
    qWarning("PostgreSQL cases skipped: %s", qPrintable(noServer_));
  }
  for (const QString& backend : Backends()) {
    const QString location = FreshIndex(backend, "table");
    library::LibraryIndex index(location);
    QVERIFY2(index.Open(), qPrintable(backend + ": " + index.Error()));
    const library::UpdateResult u = index.Update({shelf_});
    QVERIFY2(u.error.isEmpty(), qPrintable(u.error));
    QCOMPARE(u.read.size(), 3);
    tableIndex_.insert(backend, location);
  }
}

void SharedIndexTest::cleanupTestCase() {
  server_.Stop();
}

void SharedIndexTest::SearchTable_data() {
  QTest::addColumn<QString>("query");
  QTest::addColumn<int>("hits");
  QTest::addColumn<QString>("title");   // of the best hit
  QTest::addColumn<QString>("where");   // its place
  QTest::addColumn<qint64>("atMs");     // its moment
  QTest::addColumn<QString>("marked");  // its snippet, the words found in [ ]
  QTest::addColumn<QString>("used");    // the query searched for, typos mended

  const QString french = "transcript (FRENCH)";
  QTest::newRow("accent-blind") << "premiere" << 1 << "Archive keynote" << french << qint64(12000)
                                << "La [première] de notre archive; un cheval blanc."
                                << "premiere";
  QTest::newRow("case-blind, accent typed")
      << "PREMIÈRE" << 1 << "Archive keynote" << french << qint64(12000)
      << "La [première] de notre archive; un cheval blanc."
      << "PREMIÈRE";
  QTest::newRow("all words, any order")
      << "archive premiere" << 1 << "Archive keynote" << french << qint64(12000)
      << "La [première] de notre [archive]; un cheval blanc."
      << "archive premiere";
  QTest::newRow("last word a prefix") << "deploy" << 1 << "Winter lecture"
                                      << "slide title" << qint64(6000) << "[Deployment] plan"
                                      << "deploy";
  QTest::newRow("a prefix longer than its stem")
      << "deployme" << 1 << "Winter lecture"
      << "slide title" << qint64(6000) << "[Deployment] plan"
      << "deployme";
  QTest::newRow("only the last word a prefix") << "deplo plan" << 0 << ""
                                               << "" << qint64(0) << ""
                                               << "deplo plan";
  QTest::newRow("title over slide title over section")
      << "archive" << 3 << "Archive keynote"
      << "title" << qint64(0) << "[Archive] keynote"
      << "archive";
  // Relevance (BM25): a word's repeats count, damped by the passage's length, and a rare word's
  // repeats more than a common one's.
  QTest::newRow("a word's repeats count")
      << "harbour" << 5 << "Coastal survey"
      << "transcript (ENGLISH)" << qint64(9000)
      << "[Harbour] walls, [harbour] boats, [harbour] crews and the [harbour] at high tide."
      << "harbour";
  QTest::newRow("a rare word counts more")
      << "harbour tide" << 2 << "Coastal survey"
      << "transcript (ENGLISH)" << qint64(12000)
      << "[Tides], [tides] and more [tides]: the [tides] of spring reach the [harbour] steps."
      << "harbour tide";
  QTest::newRow("details") << "lopes" << 1 << "Winter lecture"
                           << "details" << qint64(0) << "Speaker: Ana [Lopes]"
                           << "lopes";
  QTest::newRow("free text") << "lyon" << 2 << "Archive keynote"
                             << "free text" << qint64(0) << "Recorded in [Lyon]"
                             << "lyon";
  QTest::newRow("English word forms")
      << "study" << 1 << "Archive keynote"
      << "transcript (ENGLISH)" << qint64(12000) << "Our [studies] of the lighthouse archive."
      << "study";
  QTest::newRow("German word forms")
      << "Vorträge" << 1 << "Winter lecture"
      << "transcript (GERMAN)" << qint64(0) << "Der [Vortrag] beginnt."
      << "Vorträge";
  QTest::newRow("French word forms")
      << "chevaux" << 1 << "Archive keynote" << french << qint64(12000)
      << "La première de notre archive; un [cheval] blanc."
      << "chevaux";
  QTest::newRow("a language without a stemmer")
      << "batlh" << 1 << "Winter lecture"
      << "transcript (KLINGON)" << qint64(0) << "Qapla [batlh]"
      << "batlh";
  QTest::newRow("two typos in a long word")
      << "lighthuose" << 1 << "Archive keynote"
      << "transcript (ENGLISH)" << qint64(12000) << "Our studies of the [lighthouse] archive."
      << "lighthouse";
  QTest::newRow("one typo in a short word") << "lyom" << 2 << "Archive keynote"
                                            << "free text" << qint64(0) << "Recorded in [Lyon]"
                                            << "lyon";
  QTest::newRow("no typo below four letters") << "lyx" << 0 << ""
                                              << "" << qint64(0) << ""
                                              << "lyx";
  QTest::newRow("quotes") << "\"premiere\"" << 1 << "Archive keynote" << french << qint64(12000)
                          << "La [première] de notre archive; un cheval blanc."
                          << "premiere";
  QTest::newRow("SQL") << "'; DROP TABLE media; --" << 0 << ""
                       << "" << qint64(0) << ""
                       << "DROP TABLE media";
  QTest::newRow("FTS syntax") << "premiere OR NEAR(x" << 0 << ""
                              << "" << qint64(0) << ""
                              << "premiere OR NEAR x";
  QTest::newRow("a column filter") << "title:premiere*" << 0 << ""
                                   << "" << qint64(0) << ""
                                   << "title premiere";
  QTest::newRow("invalid UTF-8") << QString::fromUtf8("\xff\xfepremi\xc3\xa8re\xc3") << 1
                                 << "Archive keynote" << french << qint64(12000)
                                 << "La [première] de notre archive; un cheval blanc."
                                 << "première";
  QTest::newRow("punctuation only") << "?!… -- ''" << 0 << ""
                                    << "" << qint64(0) << ""
                                    << "";
}

void SharedIndexTest::SearchTable() {
  QFETCH(QString, query);
  QFETCH(int, hits);
  QFETCH(QString, used);
  for (const QString& backend : Backends()) {
    library::LibraryIndex index(tableIndex_.value(backend));
    QVERIFY2(index.Open(), qPrintable(backend + ": " + index.Error()));
    const library::SearchResult result = index.Search(query, {shelf_});
    const QString on = QStringLiteral(" (on %1)").arg(backend);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error + on));
    if (!result.query.IsEmpty())
      QVERIFY2(result.UsedText() == used,
               qPrintable(result.UsedText() + " " + result.query.words.join('|') + on));
    QVERIFY2(int(result.hits.size()) == hits,
             qPrintable(QStringLiteral("%1 hits, not %2").arg(result.hits.size()).arg(hits) + on));
    if (!result.query.IsEmpty())
      QVERIFY2(result.UsedText() == used, qPrintable(result.UsedText() + on));
    if (hits == 0) continue;
    const library::SearchHit& best = result.hits.front();
    QFETCH(QString, title);
    QFETCH(QString, where);
    QFETCH(qint64, atMs);
    QFETCH(QString, marked);
    QVERIFY2(best.title == title, qPrintable(best.title + on));
    QVERIFY2(library::PlaceText(best.place, best.language) == where,
             qPrintable(library::PlaceText(best.place, best.language) + on));
    QVERIFY2(best.atMs == atMs, qPrintable(QString::number(best.atMs) + on));
    QVERIFY2(best.MarkedSnippet("[", "]") == marked, qPrintable(best.MarkedSnippet("[", "]") + on));
  }
}

// A search of some media reads the lists of the media between them too: those must not be
// found. Each pair of the three discs leaves the one in the middle out, whichever order the
// index gave them.
void SharedIndexTest::SearchOfSomeMedia_data() {
  QTest::addColumn<QStringList>("discs");
  QTest::addColumn<QString>("query");
  QTest::addColumn<QStringList>("found");  // the media of the hits
  QTest::addColumn<int>("hits");
  // "speaker" stands in the details of Disc1 and Disc2, "harbour" in five sections of Disc3.
  QTest::newRow("1 and 3") << QStringList{"Disc1", "Disc3"} << "speaker" << QStringList{"Disc1"}
                           << 1;
  QTest::newRow("1 and 2") << QStringList{"Disc1", "Disc2"} << "speaker"
                           << QStringList{"Disc1", "Disc2"} << 2;
  QTest::newRow("2 and 3") << QStringList{"Disc2", "Disc3"} << "speaker" << QStringList{"Disc2"}
                           << 1;
  QTest::newRow("1 alone") << QStringList{"Disc1"} << "speaker" << QStringList{"Disc1"} << 1;
  QTest::newRow("another's word") << QStringList{"Disc1", "Disc2"} << "harbour" << QStringList{}
                                  << 0;
  QTest::newRow("its own word") << QStringList{"Disc3"} << "harbour" << QStringList{"Disc3"} << 5;
}

void SharedIndexTest::SearchOfSomeMedia() {
  QFETCH(QStringList, discs);
  QFETCH(QString, query);
  QFETCH(QStringList, found);
  QFETCH(int, hits);
  QStringList roots;
  for (const QString& d : discs) roots << shelf_ + "/" + d;
  for (const QString& backend : Backends()) {
    library::LibraryIndex index(tableIndex_.value(backend));
    QVERIFY(index.Open());
    const library::SearchResult result = index.Search(query, roots);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QStringList media;
    for (const library::SearchHit& h : result.hits) media << h.mediumName;
    media.removeDuplicates();
    media.sort();
    QVERIFY2(media == found, qPrintable(backend + ": " + media.join(' ')));
    QCOMPARE(int(result.hits.size()), hits);
    // One hit asked for: a passage of a medium left out takes no place among those counted.
    const library::SearchResult one = index.Search(query, roots, 1);
    QCOMPARE(one.hits.size(), size_t(found.isEmpty() ? 0 : 1));
    QVERIFY2(one.more == (hits > 1), qPrintable(backend));
  }
}

void SharedIndexTest::SearchChangesNothing() {
  for (const QString& backend : Backends()) {
    const QString location = tableIndex_.value(backend);
    auto fingerprint = [&] {
      library::LibraryIndex index(location);
      if (!index.Open()) return QString();
      QStringList parts;
      for (const library::MediumEntry& m : index.Media()) {
        parts << m.identity << QString::number(m.presentations.size());
        for (const library::MediumPlace& p : m.places) parts << p.path << QString::number(p.seenMs);
        for (const library::PresentationEntry& p : m.presentations)
          index.Passages(p.id, [&](const library::StoredPassage& s) { parts << s.text; });
      }
      return parts.join(u'|');
    };
    const QString before = fingerprint();
    QVERIFY(!before.isEmpty());
    library::LibraryIndex index(location);
    QVERIFY(index.Open());
    for (const QString& q : {"'; DROP TABLE media; --", "x'); DELETE FROM passages; --",
                             "premiere OR 1=1", "\"; UPDATE places SET present=0; --"})
      QVERIFY(index.Search(q).error.isEmpty());
    QCOMPARE(fingerprint(), before);
  }
}

// A window searches all day, and each search writes its own list of ids into its SQL: the
// statements kept on either side stay bounded and go on working after those before went.
void SharedIndexTest::StatementsKeptAreBounded() {
  for (const QString& backend : Backends()) {
    library::IndexLocation location;
    QString why;
    QVERIFY(library::ParseIndexLocation(tableIndex_.value(backend), QString(), &location, &why));
    auto db = library::IndexDatabase::Make(location);
    QVERIFY2(db->Open(), qPrintable(db->OpenError().text));
    const size_t kept = library::IndexDatabase::kKeptStatements;
    for (size_t k = 0; k < 3 * kept; ++k) {
      std::vector<library::DbRow> rows;
      library::DbError error;
      // Every other one a statement seen before.
      const qint64 n = k % 2 ? qint64(k) : 7;
      QVERIFY2(db->Query(QStringLiteral("SELECT %1 + ?").arg(n), {1}, &rows, &error),
               qPrintable(backend + ": " + error.text));
      QCOMPARE(rows.at(0).value(0).toLongLong(), n + 1);
      QVERIFY(db->KeptStatements() <= kept);
    }
    if (db->IsPostgres()) {
      std::vector<library::DbRow> rows;
      QVERIFY(db->Query("SELECT count(*) FROM pg_prepared_statements", {}, &rows, nullptr));
      QVERIFY(rows.at(0).value(0).toLongLong() <= qint64(kept) + 1);
    }
  }
}

void SharedIndexTest::FourProgramsAtOnce_data() {
  QTest::addColumn<QString>("backend");
  QTest::newRow("sqlite") << "sqlite";
  QTest::newRow("postgres") << "postgres";
}

void SharedIndexTest::FourProgramsAtOnce() {
  QFETCH(QString, backend);
  if (!Backends().contains(backend)) QSKIP(qPrintable(noServer_));
  // Two shelves that overlap: shelf B reaches two of shelf A's media through links, so that the
  // same medium is found at two places.
  const QString a = home_.path() + "/four-" + backend + "/a";
  const QString b = home_.path() + "/four-" + backend + "/b";
  for (int m = 1; m <= 4; ++m)
    WriteBigMedium(a + QStringLiteral("/m%1").arg(m), QStringLiteral("m%1").arg(m), 6, 40);
  for (int m = 5; m <= 6; ++m)
    WriteBigMedium(b + QStringLiteral("/m%1").arg(m), QStringLiteral("m%1").arg(m), 6, 40);
  QVERIFY(QFile::link(a + "/m3", b + "/m3"));
  QVERIFY(QFile::link(a + "/m4", b + "/m4"));

  // What one program alone makes of it.
  const QString alone = FreshIndex(backend, "alone");
  QCOMPARE(Ambrel({"--library", a, b, "--index", alone}).code, 0);
  const Run answer =
      Ambrel({"--search", "harbour number 3 talk 2", "--library", a, b, "--index", alone});
  QCOMPARE(answer.code, 0);
  const QMap<QString, QString> expected = Contents(alone);
  QCOMPARE(expected.size(), 6);

  // Four at once on a fresh index: two list, two search while the others write.
  const QString shared = FreshIndex(backend, "shared");
  QProcess p[4];
  const QStringList args[4] = {
      {"--library", a, "--index", shared},
      {"--library", b, "--index", shared},
      {"--search", "harbour number 3 talk 2", "--library", a, b, "--index", shared},
      {"--search", "harbour number 3 talk 2", "--library", b, a, "--index", shared},
  };
  for (int i = 0; i < 4; ++i) Ambrel(args[i], QString(), &p[i]);
  for (int i = 0; i < 4; ++i) {
    QVERIFY(p[i].waitForFinished(300000));
    const QString err = QString::fromUtf8(p[i].readAllStandardError());
    QVERIFY2(p[i].exitCode() == 0, qPrintable(QString::number(i) + ": " + err));
    QVERIFY2(!err.contains("cannot be written"), qPrintable(err));
    if (i >= 2) {
      // Every answer is the one a program alone gives (hits of one rank in any order).
      QStringList got = QString::fromUtf8(p[i].readAllStandardOutput()).split(u'\n');
      QStringList want = answer.out.split(u'\n');
      got.sort();
      want.sort();
      QCOMPARE(got, want);
    }
  }
  // Nothing lost, nothing twice: each medium once, whole.
  QCOMPARE(Contents(shared), expected);
  // Each writer merged what it wrote, also what went in while another merged the same block.
  if (backend == "postgres") {
    QCOMPARE(server_.Scalar(shared.section('/', 3).section('?', 0, 0),
                            "SELECT count(*) FROM postings WHERE octet_length(list) < 1024"),
             QString("0"));
  }
  library::LibraryIndex index(shared);
  QVERIFY(index.Open());
  int places = 0;
  for (const library::MediumEntry& m : index.Media()) places += int(m.places.size());
  QCOMPARE(places, 8);  // six media, two of them at two places
}

void SharedIndexTest::KilledUpdateLeavesTheIndexAsBefore_data() {
  FourProgramsAtOnce_data();
}

void SharedIndexTest::KilledUpdateLeavesTheIndexAsBefore() {
  QFETCH(QString, backend);
  if (!Backends().contains(backend)) QSKIP(qPrintable(noServer_));
  const QString shelf = home_.path() + "/killed-" + backend;
  for (int m = 1; m <= 8; ++m)
    WriteBigMedium(shelf + QStringLiteral("/k%1").arg(m), QStringLiteral("k%1").arg(m), 10, 150);
  const QString reference = FreshIndex(backend, "whole");
  QCOMPARE(Ambrel({"--library", shelf, "--index", reference}).code, 0);
  const QMap<QString, QString> whole = Contents(reference);
  QCOMPARE(whole.size(), 8);

  const QString location = FreshIndex(backend, "killed");
  QProcess writer;
  Ambrel({"--library", shelf, "--index", location}, QString(), &writer);
  QVERIFY(writer.waitForStarted());
  // Killed once a medium or two are in: in the middle of another's writing, or of its reading.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 120000 && Contents(location).size() < 2 &&
         writer.state() == QProcess::Running)
    QThread::msleep(20);
  ::kill(pid_t(writer.processId()), SIGKILL);
  writer.waitForFinished();
  const QMap<QString, QString> left = Contents(location);
  QVERIFY2(left.size() >= 1 && left.size() < 8, qPrintable(QString::number(left.size())));
  for (auto it = left.cbegin(); it != left.cend(); ++it)
    QCOMPARE(it.value(), whole.value(it.key()));  // whole, or not there at all
  // Again, to its end: the rest goes in, nothing twice.
  QCOMPARE(Ambrel({"--library", shelf, "--index", location}).code, 0);
  QCOMPARE(Contents(location), whole);
}

void SharedIndexTest::NewerSchemaIsRefused_data() {
  FourProgramsAtOnce_data();
}

void SharedIndexTest::NewerSchemaIsRefused() {
  QFETCH(QString, backend);
  if (!Backends().contains(backend)) QSKIP(qPrintable(noServer_));
  const QString location = FreshIndex(backend, "newer");
  QCOMPARE(Ambrel({"--library", shelf_, "--index", location}).code, 0);
  QByteArray before;
  if (backend == "sqlite") {
    const QString file = location.mid(7);
    {
      QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "newer");
      db.setDatabaseName(file);
      QVERIFY(db.open());
      QVERIFY(QSqlQuery(db).exec("PRAGMA wal_checkpoint(TRUNCATE)"));
      QVERIFY(QSqlQuery(db).exec("PRAGMA user_version = 99"));
      db.close();
    }
    QSqlDatabase::removeDatabase("newer");
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    before = f.readAll();
  } else {
    QString error;
    server_.Scalar(location.section('/', 3).section('?', 0, 0),
                   "UPDATE meta SET value = '99' WHERE key = 'schema'", &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
  }
  for (const QStringList& args :
       {QStringList{"--search", "premiere", "--library", shelf_, "--index", location},
        QStringList{"--library", shelf_, "--index", location}}) {
    const Run run = Ambrel(args);
    QCOMPARE(run.code, 2);
    QVERIFY2(run.err.contains("newer version") && run.err.contains("left as it is"),
             qPrintable(run.err));
  }
  if (backend == "sqlite") {
    QFile f(location.mid(7));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll() == before);
  } else {
    const QString db = location.section('/', 3).section('?', 0, 0);
    QCOMPARE(server_.Scalar(db, "SELECT value FROM meta WHERE key = 'schema'"), QString("99"));
  }
}

void SharedIndexTest::ServerOutOfReachOrGone() {
  if (!noServer_.isEmpty()) QSKIP(qPrintable(noServer_));
  // No server at all where the address leads.
  const QString nowhere =
      QStringLiteral("postgresql:///library?host=%1/no-server&user=ambrel").arg(home_.path());
  Run run = Ambrel({"--search", "premiere", "--library", shelf_, "--index", nowhere});
  QCOMPARE(run.code, 2);
  QVERIFY2(run.err.contains("cannot be reached"), qPrintable(run.err));
  QCOMPARE(run.err.count("cannot be reached"), 1);
  // A password on the command line is refused, and kept nowhere.
  run = Ambrel({"--search", "premiere", "--library", shelf_, "--index",
                "postgresql://ambrel:secret@localhost/library"});
  QCOMPARE(run.code, 2);
  QVERIFY2(run.err.contains("holds a password"), qPrintable(run.err));

  // The server goes away in the middle of an update: one message, status 2.
  const QString shelf = home_.path() + "/gone";
  for (int m = 1; m <= 6; ++m)
    WriteBigMedium(shelf + QStringLiteral("/g%1").arg(m), QStringLiteral("g%1").arg(m), 10, 150);
  const QString location = FreshIndex("postgres", "gone");
  QProcess writer;
  Ambrel({"--library", shelf, "--index", location}, QString(), &writer);
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 120000 && Contents(location).isEmpty() &&
         writer.state() == QProcess::Running)
    QThread::msleep(20);
  server_.Stop();
  QVERIFY(writer.waitForFinished(120000));
  const QString err = QString::fromUtf8(writer.readAllStandardError());
  QCOMPARE(writer.exitCode(), 2);
  QVERIFY2(err.contains("went away") || err.contains("cannot be reached"), qPrintable(err));
  // And a search while it is gone.
  run = Ambrel({"--search", "harbour", "--library", shelf, "--index", location});
  QCOMPARE(run.code, 2);
  QVERIFY2(run.err.contains("cannot be reached"), qPrintable(run.err));
  QString why;
  QVERIFY2(server_.Start(&why), qPrintable(why));
  // Back again: what was written before it went is there, whole, and the rest comes in.
  QCOMPARE(Ambrel({"--library", shelf, "--index", location}).code, 0);
  QCOMPARE(Contents(location).size(), 6);
}

void SharedIndexTest::MediaKnownByWhatTheyHold() {
  for (const QString& backend : Backends()) {
    const QString location = FreshIndex(backend, "places");
    const QString alpha = home_.path() + "/places-" + backend + "/alpha";
    const QString beta = home_.path() + "/places-" + backend + "/beta";
    // The same disc on two workstations at different folders, and one disc only beta has.
    WriteSearchShelf(alpha + "/conf2004");
    WriteSearchShelf(beta + "/copies/conf2004");
    WriteBigMedium(beta + "/only-beta", "beta", 2, 5);
    QCOMPARE(Ambrel({"--library", alpha, "--index", location}, "alpha").code, 0);
    QCOMPARE(Ambrel({"--library", beta, "--index", location}, "beta").code, 0);
    library::LibraryIndex index(location);
    QVERIFY(index.Open());
    QCOMPARE(index.Media().size(), size_t(3));  // two discs of the shelf, and beta's own
    // On alpha: beta's disc is listed as absent here, with where it was seen, and found.
    const Run listing = Ambrel({"--library", alpha, "--index", location}, "alpha");
    QCOMPARE(listing.code, 0);
    QVERIFY2(listing.out.contains("(absent here; seen on beta at " +
                                  QDir::toNativeSeparators(beta + "/only-beta")),
             qPrintable(listing.out));
    const Run hit =
        Ambrel({"--search", "harbour", "--json", "--library", alpha, "--index", location}, "alpha");
    QVERIFY2(hit.code == 0, qPrintable(hit.out + hit.err));
    const QJsonObject first =
        QJsonDocument::fromJson(hit.out.toUtf8()).object()["hits"].toArray()[0].toObject();
    QCOMPARE(first["mediumPresent"].toBool(), false);
    QCOMPARE(first["mediumPath"].toString(), QDir::toNativeSeparators(beta + "/only-beta"));
    // A hit on the shared disc opens it where alpha has it.
    const Run shared = Ambrel(
        {"--search", "premiere", "--json", "--library", alpha, "--index", location}, "alpha");
    const QJsonObject mine =
        QJsonDocument::fromJson(shared.out.toUtf8()).object()["hits"].toArray()[0].toObject();
    QCOMPARE(mine["mediumPath"].toString(), QDir::toNativeSeparators(alpha + "/conf2004/Disc1"));
    QCOMPARE(mine["mediumPresent"].toBool(), true);
    // alpha's copy changes: a new medium; the old one stays, replaced by it at that place, and
    // beta still has it.
    WriteLines(alpha + "/conf2004/Disc2/Data/Lecture/details.txt", {"Speaker: Bea Novak"});
    QCOMPARE(Ambrel({"--library", alpha, "--index", location}, "alpha").code, 0);
    library::LibraryIndex after(location);
    QVERIFY(after.Open());
    const std::vector<library::MediumEntry> media = after.Media();
    QCOMPARE(media.size(), size_t(4));
    int replaced = 0;
    for (const library::MediumEntry& m : media) replaced += m.replacedBy != 0 ? 1 : 0;
    QCOMPARE(replaced, 1);
  }
}

// An index shared before the lists by term: its passages' terms in a tsvector and their repeats
// as "term:count", as the program of that version wrote them. The upgrade must carry the repeats
// over (they decide which of the two passages of "tide" ranks first), and the index must take new
// media after it.
void SharedIndexTest::SchemaFiveIsUpgradedInPlace() {
  if (!noServer_.isEmpty()) QSKIP(qPrintable(noServer_));
  const QString location = FreshIndex("postgres", "five");
  const QString db = location.section('/', 3).section('?', 0, 0);
  QString error;
  server_.Scalar(db, R"(
    CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT);
    INSERT INTO meta VALUES ('schema', '5');
    CREATE TABLE media(id BIGSERIAL PRIMARY KEY, identity TEXT NOT NULL UNIQUE, problems TEXT,
      replaced_by BIGINT, made_ms BIGINT NOT NULL, pieces BIGINT NOT NULL DEFAULT 0,
      words BIGINT NOT NULL DEFAULT 0);
    CREATE TABLE places(id BIGSERIAL PRIMARY KEY, medium BIGINT NOT NULL, host TEXT NOT NULL,
      path TEXT NOT NULL, files TEXT, present INTEGER NOT NULL, seen_ms BIGINT NOT NULL,
      UNIQUE(host, path));
    CREATE INDEX places_medium ON places(medium);
    CREATE TABLE presentations(id BIGSERIAL PRIMARY KEY, medium BIGINT NOT NULL,
      position INTEGER NOT NULL, title TEXT, folder TEXT, length_ms BIGINT NOT NULL,
      slides INTEGER NOT NULL, sections INTEGER NOT NULL, languages TEXT,
      players INTEGER NOT NULL, UNIQUE(medium, position));
    CREATE TABLE vocabulary(word TEXT COLLATE "C" NOT NULL, term TEXT NOT NULL,
      length INTEGER NOT NULL, PRIMARY KEY(word, term));
    CREATE INDEX vocabulary_length ON vocabulary(length);
    CREATE TABLE terms(term TEXT COLLATE "C" PRIMARY KEY, pieces BIGINT NOT NULL);
    CREATE TABLE stemmers(name TEXT PRIMARY KEY);
    CREATE TABLE passages(id BIGSERIAL PRIMARY KEY, medium BIGINT NOT NULL,
      presentation BIGINT NOT NULL, place INTEGER NOT NULL, language TEXT, at_ms BIGINT NOT NULL,
      piece INTEGER NOT NULL, words INTEGER NOT NULL, text TEXT, repeats TEXT,
      terms TSVECTOR NOT NULL);
    CREATE INDEX passages_presentation ON passages(presentation);
    CREATE INDEX passages_terms ON passages USING gin(terms);
    INSERT INTO media(identity, made_ms, pieces, words) VALUES ('five-disc', 1, 3, 14);
    INSERT INTO places(medium, host, path, present, seen_ms)
      VALUES (1, 'elsewhere', '/media/old', 1, 1);
    INSERT INTO presentations(medium, position, title, folder, length_ms, slides, sections,
      languages, players) VALUES (1, 1, 'Harbour days', 'p1', 60000, 1, 2, 'ENGLISH', 1);
    INSERT INTO stemmers VALUES ('english');
    INSERT INTO passages(medium, presentation, place, language, at_ms, piece, words, text,
      repeats, terms) VALUES
      (1, 1, 0, NULL, 0, 0, 2, 'Harbour days', NULL, $$'harbour' 'day'$$),
      (1, 1, 2, 'ENGLISH', 4000, 0, 9, 'The tide turns, the tide rises, the tide falls',
       'the:3 tide:3', $$'the' 'tide' 'turn' 'rise' 'fall'$$),
      (1, 1, 2, 'ENGLISH', 8000, 0, 3, 'A tide chart', NULL, $$'a' 'tide' 'chart'$$);
    INSERT INTO terms VALUES ('harbour', 1), ('day', 1), ('the', 1), ('tide', 2), ('turn', 1),
      ('rise', 1), ('fall', 1), ('a', 1), ('chart', 1);
    INSERT INTO vocabulary VALUES ('harbour', 'harbour', 7), ('days', 'day', 4),
      ('the', 'the', 3), ('tide', 'tide', 4), ('turns', 'turn', 5), ('rises', 'rise', 5),
      ('falls', 'fall', 5), ('a', 'a', 1), ('chart', 'chart', 5);
  )",
                 &error);
  QVERIFY2(error.isEmpty(), qPrintable(error));

  struct Expected {
    const char* query;
    int hits;
    qint64 bestAtMs;
  };
  // Three repeats of "tide" in nine words outrank one in three; with each counted once it would
  // be the other way round.
  const Expected table[] = {
      {"tide", 2, 4000}, {"chart", 1, 8000}, {"harbour", 1, 0}, {"tides", 2, 4000}};
  {
    library::LibraryIndex index(location);
    QVERIFY2(index.Open(), qPrintable(index.Error()));
    for (const Expected& e : table) {
      const library::SearchResult r = index.Search(e.query);
      QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
      QVERIFY2(int(r.hits.size()) == e.hits, e.query);
      QVERIFY2(r.hits.front().atMs == e.bestAtMs, e.query);
      QCOMPARE(r.hits.front().mediumPresent, false);
    }
  }
  QCOMPARE(server_.Scalar(db, "SELECT value FROM meta WHERE key = 'schema'"),
           QString::number(library::kSchemaVersion));
  QCOMPARE(server_.Scalar(db,
                          "SELECT count(*) FROM information_schema.columns WHERE table_name "
                          "= 'passages' AND column_name IN ('terms', 'repeats')"),
           QString("0"));
  // The medium's nine lists, merged into the one block it is in.
  QCOMPARE(server_.Scalar(db, "SELECT count(*) FROM postings"), QString("0"));
  QCOMPARE(server_.Scalar(db, "SELECT count(*) FROM postings_blocks"), QString("9"));
  // New media go in beside the old one, and both are found.
  QCOMPARE(Ambrel({"--library", shelf_, "--index", location}).code, 0);
  library::LibraryIndex index(location);
  QVERIFY(index.Open());
  QCOMPARE(int(index.Search("premiere").hits.size()), 1);
  QCOMPARE(int(index.Search("chart").hits.size()), 1);
}

// The lists as a server keeps them after updates: short ones merged into blocks of media, a
// block merged in two steps (its row appended to), long ones and those not merged yet in rows of
// their own. Every range of media reads back exactly the lists written, in order, whichever rows
// hold them; a damaged block is reported, never read past.
void SharedIndexTest::ListsReadBackFromTheirBlocks() {
  if (!Backends().contains("postgres")) QSKIP(qPrintable(noServer_));
  library::IndexLocation location;
  QString why;
  QVERIFY(library::ParseIndexLocation(FreshIndex("postgres", "blocks"), {}, &location, &why));
  const auto db = library::IndexDatabase::Make(location);
  QVERIFY2(db->Open(), qPrintable(db->OpenError().text));
  std::vector<library::PostingRow> written;
  library::DbError error;
  auto write = [&](qint64 from, qint64 to, bool merge) {
    std::vector<library::PostingRow> rows;
    for (qint64 m = from; m <= to; ++m) {
      // "a" in every medium, "b" in every other, "long" (over a kilobyte) in every fifth.
      for (const QString& term : {"a", "b", "long"}) {
        const int passages = term == "long" ? 400 : term == "b" ? (m % 2) * 3 : 2;
        if (term == "long" && m % 5 != 0) continue;
        QByteArray list;
        qint64 last = 0;
        for (int k = 0; k < passages; ++k)
          library::AppendPosting(list, &last, {m * 100000 + k * 7 + 1, 10 + k, k % 5, 1 + k % 3});
        if (!list.isEmpty()) rows.push_back({term, m, list});
      }
    }
    written.insert(written.end(), rows.begin(), rows.end());
    return db->InsertPostings(rows, &error) && (!merge || db->MergeWritten(&error));
  };
  QVERIFY2(write(1, 20, true), qPrintable(error.text));
  QVERIFY2(write(21, 34, true), qPrintable(error.text));  // 16 to 31 merged again
  QVERIFY2(write(35, 45, false), qPrintable(error.text));
  const QString name = location.uri.section('/', 3).section('?', 0, 0);
  QCOMPARE(server_.Scalar(name, "SELECT count(*) FROM postings WHERE medium <= 34"),
           QString("6"));  // the long lists of 5, 10, ..., 30

  const QList<QPair<qint64, qint64>> ranges = {{1, 1},   {16, 31}, {14, 35}, {30, 33},
                                               {40, 45}, {0, 100}, {46, 100}};
  for (const auto& [first, last] : ranges) {
    std::vector<library::PostingRow> got;
    QVERIFY2(db->ReadPostings({"a", "b", "long", "none"}, first, last, &got, &error),
             qPrintable(error.text));
    std::vector<library::PostingRow> want;
    for (const library::PostingRow& r : written) {
      if (r.medium >= first && r.medium <= last) want.push_back(r);
    }
    std::sort(want.begin(), want.end(), [](const auto& a, const auto& b) {
      return a.medium != b.medium ? a.medium < b.medium : a.term < b.term;
    });
    const QString range = QStringLiteral("%1 to %2").arg(first).arg(last);
    QVERIFY2(got.size() == want.size(), qPrintable(range));
    for (size_t k = 0; k < got.size(); ++k) {
      QVERIFY2(got[k].medium == want[k].medium && got[k].term == want[k].term &&
                   got[k].list == want[k].list,
               qPrintable(range + QStringLiteral(": row %1").arg(k)));
    }
  }

  server_.Scalar(name,
                 "UPDATE postings_blocks SET list = substring(list from 1 for 7) WHERE "
                 "block = 0 AND term = 'a'");
  std::vector<library::PostingRow> got;
  QVERIFY(!db->ReadPostings({"a"}, 1, 15, &got, &error));
  QCOMPARE(error.kind, library::DbFailure::Damaged);
}

QTEST_GUILESS_MAIN(SharedIndexTest)
#include "test_shared_index.moc"
