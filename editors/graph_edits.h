#pragma once
// What both response graphs do alike with a change the user makes: a value
// typed in a filter's field (the engine takes it, the field shows what it
// kept, the handles follow), a handle dragged within its filter's limits,
// the fields rewritten from the working copy, the redraw of the plot over
// the stored settings' reference, and which filter a field belongs to. The
// editors keep what is their own around these steps: the loudspeaker's
// desktop notch, Q floor and "Manual EQ" placement, the subwoofer's notch
// focus and the notch it sends on every tick.

#include <QImage>
#include <climits>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "editors/graph_controls.h"
#include "editors/response_graph.h"

class AcousticEditorWindow;
class QLabel;
class QLineEdit;
class QPoint;
class QWidget;
class ReferencePicture;

// A filter's row of fields; the Q field is null for a shelf.
struct FilterFields {
  QLineEdit* frequency;
  QLineEdit* gain;
  QLineEdit* q;
};
QLineEdit* FieldOfColumn(const FilterFields& fields, FilterColumn column);

// The row's fields as the engine formats what it keeps of the section.
void WriteFilterFields(int section, const FilterFields& fields);

// The filter whose row holds field (rows by filter, null entries allowed); -1 for none.
int FilterOfField(const QLineEdit* field, std::span<QLineEdit* const> frequency, std::span<QLineEdit* const> gain,
                  std::span<QLineEdit* const> q);

// The engine's entry of a typed value in a column (EnterNotchFrequency,
// EnterNotchGain, EnterNotchQ): 1 taken, 255 refused, 0 left to the field.
int EnterFilterValue(FilterColumn column, const std::string& text, int section, char& key);

// A value typed in a filter's field and what follows it on the graph.
struct TypedFilterEntry {
  const GraphLayout& graph;
  FilterColumn column;
  int section;  // the engine's section (the subwoofer's notch)
  FilterFields fields;  // the typed field is the column's
  QWidget* handle;
  QWidget* markerColumn;
  QWidget* qHandle;  // follows a frequency or a Q; null for a shelf
  // A typed frequency may raise the Q to its floor: the Q field shows it.
  bool qFollowsFrequency;
  bool (*read)(int32_t section, Hz& hz, Db& gain, Q& q);
};

// The key typed in the value's field, both graphs alike. The field's text and
// the key go to the engine's entry for the column; when the engine leaves the
// key to the field (0), nothing more happens. Otherwise `answered` runs first
// with the answer; when it answers true it has changed the working copy under
// the value, which is entered again with the same text and key. A value taken
// checks "Modified Settings" and enables Apply; then the field shows what the
// engine kept, the handles follow it, the editor redraws its curve and the
// field's text is selected. Returns the engine's answer.
int EnterTypedFilterValue(AcousticEditorWindow& editor, const TypedFilterEntry& value, char& key,
                          const std::function<bool(int answer)>& answered = {});

// A drag tick's move of a filter's handle: the marker column at the cursor's
// column and the handle centred on it at the cursor's row, both held within
// the filter's limits.
void DragHandleTo(const GraphLayout& g, const FilterLimits& limits, QWidget& handle, QWidget& markerColumn,
                  QPoint cursor);

// A graph's plot: the label that shows it, the picture shown, the stored
// settings' reference it is drawn over, and the response buffer (empty until
// the window is shown).
struct GraphPlot {
  QLabel& label;
  QImage& picture;
  ReferencePicture& reference;
  std::vector<double>& buffer;
};

// One redraw of a graph, both editors alike. Once the window has its buffer:
// `background` readies the picture and answers whether this draw makes the
// stored settings' curve the new reference; the response is computed into the
// buffer (a failure said in the graph's message); then `rebuild` runs when
// asked, computed or not, or else the working copy's curve is drawn in green
// over the reference (switched from switchBin on), unless it could not be
// computed: the old curve would pass for it. The plot shows the picture, and
// the response view the editor drives follows with the editor's level.
void RedrawGraph(AcousticEditorWindow& editor, const GraphPlot& plot, bool (*compute)(std::span<double>),
                 const std::function<bool()>& background, const std::function<void()>& rebuild,
                 int switchBin = INT_MAX);
