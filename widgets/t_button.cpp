#include "t_button.h"

namespace posfilter {

TButton::TButton(QWidget* parent) : QPushButton(parent) {
  setAutoDefault(false);
  setDefault(false);
  connect(this, &QPushButton::clicked, this, [this] { CallHandler(OnClick, this); });
}

}  // namespace posfilter
