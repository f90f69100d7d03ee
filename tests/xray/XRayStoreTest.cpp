/*
 * Exercises the X-Ray store without any view: searching, index builds and their cache, and the
 * artifacts kept in memory and on disk. Index builds run on other threads and are held by name, so
 * a test decides when and in which order they end. A finished build reaches the store through the
 * main thread's event loop, which is why tests wait with waitUntil or call settle before they
 * look. Artifact tests compare the store's list with the document's file, since the two may differ
 * in order and content.
 */
#include "artifacts/store/StudyArtifactFiles.h"
#include "platform/ThreadPriority.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"
#include "xray/XRayIndexCache.h"
#include "xray/XRayStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

// Builds that wait until the test lets them go. A build is named by its first page text and
// gives one entry of that name, found on every page.
class HeldBuilds {
 public:
  // The returned function keeps a pointer to this object, so the object must outlive every build
  // that the store runs.
  XRayStore::Builder builder() {
    return [this](const PageTexts& pageTexts) {
      const QString name = pageTexts.at(0);
      std::unique_lock lock(mutex_);
      // Recorded before the wait, so started() tells that a build is running even while it is
      // held.
      started_.append(name);
      niceness_ = ThreadPriority::currentThreadNiceness();
      onMainThread_ = QThread::currentThread() == QCoreApplication::instance()->thread();
      // Waiting gives up the mutex, so several builds can be held at once and open() can still get
      // in. A name that is already open passes straight through.
      released_.wait(lock, [&] { return open_.contains(name); });
      QList<int> pages;
      for (int page = 1; page <= pageTexts.size(); ++page) pages.append(page);
      // For the pages "Beta", "b" and "c" this gives one entry named Beta, with pages 1, 2 and 3
      // and a frequency of 3. The page count therefore shows which build a result came from.
      return QList<XRayEntry>{{name.toLower(), name, XRayEntityType::person, 1, name, pages, int(pageTexts.size())}};
    };
  }
  void open(const QString& name) {
    std::lock_guard lock(mutex_);
    // Names are never taken out again, so one call lets through every later build of that name
    // too.
    open_.append(name);
    // Wakes all the held builds, because each waits for a different name and a single wake-up
    // could reach the wrong one.
    released_.notify_all();
  }
  QStringList started() const {
    std::lock_guard lock(mutex_);
    return started_;
  }
  int niceness() const {
    std::lock_guard lock(mutex_);
    return niceness_;
  }
  bool ranOnMainThread() const {
    std::lock_guard lock(mutex_);
    return onMainThread_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable released_;
  QStringList open_;
  QStringList started_;
  int niceness_ = 0;
  bool onMainThread_ = false;
};

QStringList names(const QList<XRayEntry>& entries) {
  QStringList result;
  for (const XRayEntry& entry : entries) result << entry.name;
  return result;
}

XRayEntry entry(const QString& name, XRayEntityType type, int introPage) {
  return {name.toLower(), name, type, introPage, name + " is named here.", {introPage, introPage + 1}, 2};
}

// Every call draws new ids, so two artifacts with the same title are still different ones. Tests
// choose createdAt to fix the order in which stored artifacts are listed.
StudyArtifact artifact(const QString& title, const QString& documentID, double createdAt) {
  return {QUuid::createUuid(),
          documentID,
          "Book",
          title,
          StudyArtifactKind::flow,
          1,
          2,
          createdAt,
          {{QUuid::createUuid(), "One", "First.", {1, "a b c"}}, {QUuid::createUuid(), "Two", "Second.", {2, "d e f"}}},
          {},
          {}};
}

QStringList titles(const QList<StudyArtifact>& artifacts) {
  QStringList result;
  for (const StudyArtifact& listed : artifacts) result << listed.title;
  return result;
}

// Lists the files of all documents, so an empty result means that no build wrote a cache under any
// key.
QStringList cacheFiles() { return QDir(XRayIndexCache::directoryURL().toLocalFile()).entryList(QDir::Files); }

}  // namespace

class XRayStoreTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Nothing may stay held, or the store would wait for it forever.
    for (const QString& name : builds.started()) builds.open(name);
  }

  // Lets the builds that have ended reach the store.
  void settle() {
    // The order matters: once the builds have ended, their results are still on the way to the
    // main thread, and the next two calls deliver them.
    store.waitForBuilds();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }

  // Declared before the store so that it is destroyed after it, because the store's builds use it
  // until they end.
  HeldBuilds builds;
  XRayStore store{builds.builder()};
};

TEST_F(XRayStoreTest, ShowWithoutAQueryShowsEverything) {
  store.applyCachedIndex({entry("Annette", XRayEntityType::person, 1)}, 4);
  for (const std::optional<QString>& query :
       {std::optional<QString>(), std::optional<QString>(""), std::optional<QString>("  \n ")}) {
    // A query, an open entry and a hidden panel are set anew in each round, so show() has
    // something to undo for every kind of blank query.
    store.setFilterQuery("old");
    store.setActiveEntry(store.entries().front());
    store.setVisible(false);
    store.show(query);
    EXPECT_EQ(store.filterQuery(), "");
    EXPECT_FALSE(store.activeEntry());
    EXPECT_TRUE(store.isVisible());
    EXPECT_EQ(names(store.filteredEntries()), QStringList{"Annette"});
  }
}

// The query is trimmed and matched without regard to case: " ann " is kept as "ann" and finds both
// Annette and Anna. Annette is opened because she comes first in the index, though Anna is the
// shorter name.
TEST_F(XRayStoreTest, AQueryChoosesTheFirstMatchInIndexOrderOrKeepsTheQueryWithoutOne) {
  store.applyCachedIndex({entry("Annette", XRayEntityType::person, 1), entry("Paris", XRayEntityType::place, 2),
                          entry("Anna", XRayEntityType::person, 3), entry("Unesco", XRayEntityType::organization, 3)},
                         9);
  store.show(" ann ");
  EXPECT_EQ(store.filterQuery(), "ann");
  ASSERT_TRUE(store.activeEntry());
  EXPECT_EQ(store.activeEntry()->name, "Annette");
  EXPECT_EQ(names(store.filteredEntries()), (QStringList{"Annette", "Anna"}));
  EXPECT_EQ(names(store.people()), (QStringList{"Annette", "Anna"}));
  EXPECT_TRUE(store.places().isEmpty());

  store.show("  zebra\t");
  EXPECT_EQ(store.filterQuery(), "zebra");
  // Annette was open from the search before, so a search without a match also closes the entry.
  EXPECT_FALSE(store.activeEntry());
  EXPECT_TRUE(store.isVisible());
  EXPECT_TRUE(store.filteredEntries().isEmpty());

  store.setFilterQuery(" ");
  EXPECT_EQ(names(store.places()), QStringList{"Paris"});
  EXPECT_EQ(names(store.organizations()), QStringList{"Unesco"});
}

TEST_F(XRayStoreTest, OnlyTheLatestOfTwoBuildsIsInstalledAndCached) {
  store.startIndexing({"Alpha", "a"}, QString("doc"));
  const QUuid first = store.generation();
  store.startIndexing({"Beta", "b", "c"}, QString("doc"));
  EXPECT_NE(store.generation(), first);
  EXPECT_TRUE(store.isIndexing());
  EXPECT_FALSE(store.isReady());
  EXPECT_EQ(store.indexedPageCount(), 0);
  // Both builds must be running before either is let go, so that the first is superseded while
  // under way and not before it began.
  ASSERT_TRUE(waitUntil([&] { return builds.started().size() == 2; }));

  builds.open("Beta");
  ASSERT_TRUE(waitUntil([&] { return store.isReady(); }));
  EXPECT_FALSE(store.isIndexing());
  EXPECT_EQ(names(store.entries()), QStringList{"Beta"});
  EXPECT_EQ(store.indexedPageCount(), 3);

  // The superseded build runs to its end, and nothing of it is kept.
  builds.open("Alpha");
  settle();
  EXPECT_EQ(names(store.entries()), QStringList{"Beta"});
  EXPECT_EQ(store.indexedPageCount(), 3);
  // The cache is looked up by document and page count. Alpha had 2 pages and Beta 3, so a result
  // saved by the dropped build would turn up here.
  EXPECT_FALSE(XRayIndexCache::load("doc", 2));
  const auto cached = XRayIndexCache::load("doc", 3);
  ASSERT_TRUE(cached);
  EXPECT_EQ(names(*cached), QStringList{"Beta"});

  EXPECT_FALSE(builds.ranOnMainThread());
  // On Linux a higher niceness means a lower priority, with 0 as the usual value. The builder
  // reads it on the build's own thread.
  EXPECT_GE(builds.niceness(), 10) << "builds run in the background share of the processor";
}

TEST_F(XRayStoreTest, AResetOrACachedIndexDuringABuildDropsItsResult) {
  store.applyCachedIndex({entry("Old", XRayEntityType::place, 1)}, 2);
  store.startIndexing({"Reset"}, QString("reset-doc"));
  // Starting a build empties the old index at once, without waiting for the new one.
  EXPECT_TRUE(store.entries().isEmpty());
  store.resetForDocumentChange();
  EXPECT_FALSE(store.isIndexing());
  EXPECT_FALSE(store.isReady());
  // Let go only after the reset, so its result comes too late and has to be ignored.
  builds.open("Reset");
  settle();
  EXPECT_FALSE(store.isReady());
  EXPECT_TRUE(store.entries().isEmpty());

  store.startIndexing({"Built"}, QString("cached-doc"));
  // Applied while the build is still held: the cached index is ready at once and ends the indexing
  // state.
  store.applyCachedIndex({entry("Cached", XRayEntityType::place, 1)}, 5);
  EXPECT_TRUE(store.isReady());
  EXPECT_FALSE(store.isIndexing());
  EXPECT_EQ(store.indexedPageCount(), 5);
  builds.open("Built");
  settle();
  EXPECT_EQ(names(store.entries()), QStringList{"Cached"});
  EXPECT_EQ(store.indexedPageCount(), 5);
  EXPECT_TRUE(cacheFiles().isEmpty()) << "no dropped build writes the cache";
}

TEST_F(XRayStoreTest, ABuildWithoutAKeyWritesNoCache) {
  // Opened in advance, so the build runs through without being held.
  builds.open("Loose");
  store.startIndexing({"Loose", "x"}, std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return store.isReady(); }));
  EXPECT_EQ(names(store.entries()), QStringList{"Loose"});
  EXPECT_TRUE(cacheFiles().isEmpty());
}

TEST_F(XRayStoreTest, ARebuiltIndexWithTheSameNamesIsStillAChange) {
  builds.open("Same");
  store.startIndexing({"Same", "x"}, std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return store.isReady(); }));
  store.startIndexing({"Same", "x", "y"}, std::nullopt);
  // This wait cannot be met by the first index, because starting a build makes the store not
  // ready. The third page then tells the new entry from the old one, which has the same name.
  ASSERT_TRUE(waitUntil([&] { return store.isReady(); }));
  ASSERT_EQ(store.entries().size(), 1);
  EXPECT_EQ(store.entries().front().allPages, (QList<int>{1, 2, 3}));
}

TEST_F(XRayStoreTest, CloseLeavesTheIndexTheArtifactsAndTheFlags) {
  saveStudyArtifacts({artifact("Kept", "doc", 10)}, "doc");
  store.loadArtifacts("doc");
  store.applyCachedIndex({entry("Annette", XRayEntityType::person, 1)}, 4);
  store.show("ann");
  // The search has opened Annette and this opens the artifact, so close() has a query and
  // selections to clear.
  store.selectArtifact(store.artifacts().front());
  store.close();
  EXPECT_FALSE(store.isVisible());
  EXPECT_FALSE(store.activeEntry());
  EXPECT_FALSE(store.activeArtifact());
  EXPECT_EQ(store.filterQuery(), "");
  EXPECT_EQ(names(store.entries()), QStringList{"Annette"});
  EXPECT_EQ(titles(store.artifacts()), QStringList{"Kept"});
  EXPECT_TRUE(store.isReady());
  EXPECT_EQ(store.indexedPageCount(), 4);
}

TEST_F(XRayStoreTest, AnAddedArtifactIsListedOnceFirstAndShown) {
  const StudyArtifact older = artifact("Older", "doc", 10);
  const StudyArtifact newer = artifact("Newer", "doc", 20);
  saveStudyArtifacts({older, newer}, "doc");
  store.loadArtifacts("doc");
  EXPECT_EQ(titles(store.artifacts()), (QStringList{"Newer", "Older"}));

  store.beginArtifactGeneration();
  EXPECT_TRUE(store.artifactGenerating());
  // A copy keeps its id and creation time, so adding it replaces the older artifact instead of
  // listing a second one.
  StudyArtifact revised = older;
  revised.title = "Revised";
  store.addArtifact(revised);
  EXPECT_FALSE(store.artifactGenerating());
  EXPECT_EQ(titles(store.artifacts()), (QStringList{"Revised", "Newer"}));
  EXPECT_EQ(store.activeArtifact(), revised);
  EXPECT_TRUE(store.isVisible());
  // The order differs from the list in memory, where an added artifact goes first. The file goes
  // by creation time, so Newer at 20 stays ahead of Revised, which kept its 10.
  EXPECT_EQ(titles(loadStudyArtifacts("doc")), (QStringList{"Newer", "Revised"})) << "the file, newest first";
}

TEST_F(XRayStoreTest, DeletingTheShownArtifactClosesItsDetailOnly) {
  const StudyArtifact first = artifact("First", "doc", 10);
  const StudyArtifact second = artifact("Second", "doc", 20);
  saveStudyArtifacts({first, second}, "doc");
  store.loadArtifacts("doc");
  store.selectArtifact(first);

  // Deleting an artifact that is not shown must leave the open one alone; only deleting the open
  // one closes the detail.
  store.deleteArtifact(second);
  EXPECT_EQ(store.activeArtifact(), first);
  store.deleteArtifact(first);
  EXPECT_FALSE(store.activeArtifact());
  EXPECT_TRUE(store.artifacts().isEmpty());
  EXPECT_TRUE(loadStudyArtifacts("doc").isEmpty());
}

TEST_F(XRayStoreTest, AnEmptyKeyEmptiesTheListWithoutReading) {
  saveStudyArtifacts({artifact("Listed", "doc", 10)}, "doc");
  store.loadArtifacts("doc");
  // The suggestion and the open artifact are set beforehand, so that their absence below is the
  // work of the empty key.
  store.setArtifactSuggestion(StudyArtifactSuggestion::flow(3));
  store.selectArtifact(store.artifacts().front());
  store.loadArtifacts("");
  EXPECT_TRUE(store.artifacts().isEmpty());
  EXPECT_FALSE(store.activeArtifact());
  EXPECT_FALSE(store.artifactSuggestion());
}

// Without a list loaded for the document (saved artifacts not loaded, or another document open),
// a change must keep what the document's file already holds.
TEST_F(XRayStoreTest, ChangesToADocumentWhoseListIsNotLoadedKeepItsStoredArtifacts) {
  const StudyArtifact stored = artifact("Stored", "doc", 10);
  saveStudyArtifacts({stored}, "doc");
  store.clearActiveArtifact();

  const StudyArtifact added = artifact("Added", "doc", 20);
  store.addArtifact(added);
  // The store lists only what was added, as nothing has been loaded, while the file gains the new
  // artifact and keeps the stored one. Writing the list over the file would lose Stored.
  EXPECT_EQ(titles(store.artifacts()), QStringList{"Added"});
  EXPECT_EQ(titles(loadStudyArtifacts("doc")), (QStringList{"Added", "Stored"}));

  store.deleteArtifact(added);
  EXPECT_EQ(titles(loadStudyArtifacts("doc")), QStringList{"Stored"});

  saveStudyArtifacts({artifact("Other", "other", 5)}, "other");
  store.loadArtifacts("other");
  store.beginArtifactGeneration();
  // The result belongs to "doc" while "other" is open. It ends the generating state and goes into
  // its own document's file, but the open list and selection stay as they are.
  store.fileArtifactForClosedDocument(artifact("Late", "doc", 30));
  EXPECT_FALSE(store.artifactGenerating());
  EXPECT_EQ(titles(store.artifacts()), QStringList{"Other"});
  EXPECT_FALSE(store.activeArtifact());
  EXPECT_EQ(titles(loadStudyArtifacts("doc")), (QStringList{"Late", "Stored"}));
  EXPECT_EQ(titles(loadStudyArtifacts("other")), QStringList{"Other"});
}

TEST_F(XRayStoreTest, AFailedGenerationKeepsItsMessageUntilTheNextBegins) {
  store.beginArtifactGeneration();
  // Hidden first, so the check for visibility below shows that the failure itself brings the panel
  // back.
  store.setVisible(false);
  store.failArtifactGeneration("Artifact went wrong");
  EXPECT_FALSE(store.artifactGenerating());
  EXPECT_EQ(store.artifactError(), "Artifact went wrong");
  EXPECT_TRUE(store.isVisible());
  store.beginArtifactGeneration();
  EXPECT_FALSE(store.artifactError());
}
