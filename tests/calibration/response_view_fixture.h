#pragma once
// The response view over the editors' setup ("editors.qel"): the shipped
// grid picture in the install, measured-response files written into the
// setup's result folder beside the node's result file as the import took it,
// the view opened through the loudspeaker editor, and counting stand-ins for
// the filter response and the smoothing.

#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "calibration/response_view.h"
#include "calibration/smoothing.h"
#include "engine/calibration_import.h"
#include "engine/eq_response.h"
#include "engine/result_files.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "tests/editors/editor_fixture.h"

namespace response_view_test {

inline int computeCalls = 0;
inline int smoothCalls = 0;
inline bool flatFilters = false;  // the stand-in answers 0 dB everywhere

inline bool CountingCompute(std::span<float> out, int32_t n) {
  ++computeCalls;
  if (!flatFilters) return ComputeRealResponse(out, n);
  for (int32_t i = 0; i < n / 2; ++i) out[i] = 1.0f;
  return true;
}

inline void CountingSmooth(std::span<float> f, std::span<float> l, float fraction, int32_t& points, int32_t count) {
  ++smoothCalls;
  SmoothFractionalOctave(f, l, fraction, points, count);
}

}  // namespace response_view_test

template <class Base>
class ResponseViewFixture : public Base {
 protected:
  using Base::Install;
  using Base::OpenEditor;
  using Base::OpenInDemo;
  using Base::EditorsSetup;

  void SetUp() override {
    Base::SetUp();
    namespace fs = std::filesystem;
    fs::copy_file(fs::path(QEL_SHIPPED_IMAGES) / "logx.bmp", Install() / "Images" / "logx.bmp",
                  fs::copy_options::overwrite_existing);
    response_view_test::computeCalls = response_view_test::smoothCalls = 0;
    response_view_test::flatFilters = false;
    TFormQELRealResponse::SetResponseComputer(response_view_test::CountingCompute);
    TFormQELRealResponse::SetSmoother(response_view_test::CountingSmooth);
  }
  void TearDown() override {
    if (auto* view = View()) view->close();
    DeleteClosedWindows();
    TFormQELRealResponse::SetResponseComputer(nullptr);
    TFormQELRealResponse::SetSmoother(nullptr);
    Base::TearDown();
  }

  static TFormQELRealResponse* View() {
    return dynamic_cast<TFormQELRealResponse*>(PageVariable(PageClass::QELRealResponse).data());
  }

  // The setup's result folder; before Start() it would be relative to the working folder, that is the checkout.
  std::filesystem::path ResultFolder() const {
    const std::filesystem::path data = GetDataFolder();
    if (!data.is_absolute()) throw std::logic_error("Start() first: no data folder yet");
    return data / "Setup Files" / (GetSetupFileBaseName() + "_Balivor");
  }

  // A measured-response file on the .gra grid (row k at k x 24000 / 32768
  // Hz), levels from multi(f) and single(f).
  void WriteResponse(int32_t key, const char* extension, const std::function<double(double)>& multi,
                     const std::function<double(double)>& single, int rows = 32768) {
    std::filesystem::create_directories(ResultFolder());
    std::string text;
    char line[96];
    for (int k = 0; k < rows; ++k) {
      const double f = k * 24000.0 / 32768;
      std::snprintf(line, sizeof line, "%.6f\t%.4f\t%.4f\n", f, multi(f), single(f));
      text += line;
    }
    std::ofstream(ResultFolder() / (std::to_string(key) + extension), std::ios::binary) << text;
    if (!std::filesystem::exists(ResultFolder() / ResultFileName(key))) WriteResult(key);
  }
  // The node's result file, whole, for its kind: text replaces it.
  void WriteResult(int32_t key, const std::string* text = nullptr) {
    std::filesystem::create_directories(ResultFolder());
    const ResultFileKind kind = ResultFileKindOfRecord(RecordKindAt(FindAddressOfKey(key)));
    std::ofstream(ResultFolder() / ResultFileName(key), std::ios::binary)
        << (text ? *text : FormatResultFile(NodeResult{}, kind));
  }
  void WriteFlat(int32_t key, double db, const char* extension = ".gra") {
    WriteResponse(key, extension, [db](double) { return db; }, [db](double) { return db; });
  }
  // The node's line of the saved levels file: the level the import gave it.
  void WriteLevels(int32_t key, float level, float measured) {
    std::filesystem::create_directories(ResultFolder());
    std::ofstream(ResultFolder() / (GetSetupFileBaseName() + "_balivor_levels.txt"))
        << "[" << key << "]\t" << level << "\t" << measured << "\n";
  }

  // The setup open in demo mode: the data folder the files go into is known from here on.
  void Start() { OpenInDemo(EditorsSetup()); }
  void Start(const std::string& setup) { OpenInDemo(setup); }

  // The loudspeaker editor for the node, and the view its button opens.
  TFormQELRealResponse* OpenView(int32_t key) {
    editor = OpenEditor(key);
    if (!editor) return nullptr;
    editor->OpenInteractiveEditor();
    return View();
  }

  // The rows of the colour in the picture's column x.
  static std::vector<int> RowsOf(const QImage& picture, int x, QRgb colour) {
    std::vector<int> rows;
    for (int y = 0; y < picture.height(); ++y)
      if (picture.pixel(x, y) == colour) rows.push_back(y);
    return rows;
  }
  // The picture's column of a frequency, as the view places it.
  static int ColumnOf(const TFormQELRealResponse& view, double hz) {
    return static_cast<int>((std::log10(hz) - 1) * view.PixelsPerDecade());
  }

  static constexpr QRgb kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF008000;
  TFormQELMonitorSetup* editor = nullptr;
};

using ResponseViewTest = ResponseViewFixture<EditorTest>;
