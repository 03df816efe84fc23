// A top-level window built from a stored layout: a Designer form whose
// controls name their event handlers in the properties OnClick and
// OnKeyPress, and whose dynamic properties Left and Top give the position
// of its outer frame, FontPixelSize the height of its font.
#pragma once

#include <QWidget>
#include <initializer_list>
#include <variant>

#include "events.h"

namespace posfilter {

class TForm : public QWidget {
  Q_OBJECT

 public:
  explicit TForm(QWidget* parent = nullptr);

  // A handler that the form publishes under a name for its layout to use.
  struct PublishedHandler {
    const char* name;
    std::variant<TNotifyEvent, TKeyPressEvent> handler;
  };

 protected:
  // Completes the form once its layout has been set up: takes the stored
  // bounds and font, and binds each control's event property to the
  // handler of that name, which must be published with the right type.
  void Loaded(std::initializer_list<PublishedHandler> handlers);

  bool event(QEvent* event) override;

 private:
  void fitToFrame();

  // The stored position and size of the outer frame.
  QRect bounds_;
  bool fittedToFrame_ = false;
};

}  // namespace posfilter
