#pragma once
// The row records of the root's row lists and the list models that carry them.
#include <memory>
#include <string>
#include <vector>

#include "ui/runtime/component.h"

namespace arwk::ui {

// One dart of the current turn.
struct TurnDart {
  std::string text;
  int number = 0;  // position in the turn, from 1
  int points = 0;
  bool flag = false;
  bool operator==(const TurnDart&) const = default;
};

// One manual calibration point: label "20/1", "6/10", "3/19" or "11/14" by its index.
struct ManualPoint {
  std::string label;
  float x = 0, y = 0;
  bool operator==(const ManualPoint&) const = default;
};

// One line of the setup check; `level` follows the status colour rule.
struct SetupCheckLine {
  std::string label;
  std::string detail;
  std::string hint;
  int level = 0;
  bool operator==(const SetupCheckLine&) const = default;
};

using TextListModel = VectorModel<std::string>;
using TurnDartModel = VectorModel<TurnDart>;
using ManualPointModel = VectorModel<ManualPoint>;
using SetupCheckModel = VectorModel<SetupCheckLine>;

template <class T>
ModelRc make_model(std::vector<T> rows) {
  return std::make_shared<const VectorModel<T>>(std::move(rows));
}

// The rows of a model of T (empty for no model or a model of another type).
template <class T>
std::vector<T> model_rows(const ModelRc& model) {
  if (auto* m = dynamic_cast<const VectorModel<T>*>(model.get())) return m->rows();
  return {};
}

}  // namespace arwk::ui
