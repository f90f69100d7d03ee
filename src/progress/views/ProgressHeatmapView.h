#pragma once

#include <QWidget>

class AppState;
class ProgressHeatmapCanvas;
class ProgressHeatmapLegend;
class ProgressHeatmapSection;
class ProgressThreadsSection;
class ToneLabel;

// The reading progress of the open document, in one of two modes. Progress: six figures, three
// summary lines, the page heatmap, its legend and the speed line; a click on a heatmap cell goes to
// that page. Threads: the searchable list of the document's passage threads. Everything is derived
// again from the application's stores on each of their changes. It adds no padding and no
// scrolling: the host gives it its width.
class ProgressHeatmapView : public QWidget {
  Q_OBJECT
 public:
  enum class Mode { threads, progress };
  static constexpr int spacing = 10;

  explicit ProgressHeatmapView(AppState& state, QWidget* parent = nullptr);
  ProgressHeatmapView(AppState& state, Mode mode, QWidget* parent = nullptr);

  Mode mode() const { return mode_; }
  // The threads list; null in progress mode, as the progress parts are null in threads mode.
  ProgressThreadsSection* threads() const { return threads_; }

  // The value label of a figure, by its label text ("Pages Read", "Reading Time", "Speed",
  // "Audio", "Quiz Qs", "Quiz Score"; "Chunks Read" shares the first).
  ToneLabel* statisticValue(int index) const;
  ToneLabel* statisticLabel(int index) const;
  // The summary lines, empty while the placeholder shows.
  QStringList summaryLines() const;
  ToneLabel* placeholder() const { return placeholder_; }
  ProgressHeatmapLegend* legend() const { return legend_; }
  ToneLabel* speedLine() const { return speedLine_; }
  QWidget* heatmapSection() const;
  ProgressHeatmapCanvas* canvas() const;

  // Derives every figure again.
  void rebuild();

 private:
  void buildProgress();

  AppState& state_;
  Mode mode_;
  ProgressThreadsSection* threads_ = nullptr;
  QList<ToneLabel*> statisticLabels_;
  QList<ToneLabel*> statisticValues_;
  QWidget* summary_ = nullptr;
  QList<ToneLabel*> summaryLines_;
  ToneLabel* placeholder_ = nullptr;
  ProgressHeatmapSection* section_ = nullptr;
  ProgressHeatmapLegend* legend_ = nullptr;
  ToneLabel* speedLine_ = nullptr;
};
