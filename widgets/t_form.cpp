#include "t_form.h"

#include <QEvent>
#include <QPalette>
#include <stdexcept>
#include <string>

#include "t_button.h"
#include "t_edit.h"

namespace posfilter {

namespace {

template <typename Event>
Event FindHandler(std::initializer_list<TForm::PublishedHandler> handlers, const QString& name) {
  for (const auto& published : handlers) {
    if (name == QLatin1String(published.name)) {
      if (const Event* handler = std::get_if<Event>(&published.handler); handler != nullptr) {
        return *handler;
      }
      throw std::logic_error("handler of the wrong type: " + name.toStdString());
    }
  }
  throw std::logic_error("no published handler named " + name.toStdString());
}

// The handler that a control's event property names, or none when empty.
template <typename Event>
Event Bound(const QObject* control, const char* property, std::initializer_list<TForm::PublishedHandler> handlers) {
  const QString name = control->property(property).toString();
  return name.isEmpty() ? Event() : FindHandler<Event>(handlers, name);
}

}  // namespace

TForm::TForm(QWidget* parent) : QWidget(parent) {
  // A form's face has the colour of a button's.
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  setAutoFillBackground(true);
}

void TForm::Loaded(std::initializer_list<PublishedHandler> handlers) {
  bounds_ = QRect(property("Left").toInt(), property("Top").toInt(), width(), height());
  move(bounds_.topLeft());  // a window's position is that of its frame

  QFont stored = font();
  if (const int pixelSize = property("FontPixelSize").toInt(); pixelSize > 0) {
    stored.setPixelSize(pixelSize);
  }
  stored.setStyleHint(QFont::SansSerif);  // stands in where the family is missing
  setFont(stored);

  for (TButton* button : findChildren<TButton*>()) {
    button->OnClick = Bound<TNotifyEvent>(button, "OnClick", handlers);
  }
  for (TEdit* edit : findChildren<TEdit*>()) {
    edit->OnKeyPress = Bound<TKeyPressEvent>(edit, "OnKeyPress", handlers);
  }
}

bool TForm::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
      fitToFrame();
      break;
    default:
      break;
  }
  return handled;
}

// The stored size is that of the outer frame. The window system reports the
// frame only once the window is shown, so the client area is shrunk by it
// then, once; without a frame there is nothing to take off.
void TForm::fitToFrame() {
  if (fittedToFrame_ || !isWindow() || !isVisible()) {
    return;
  }
  const QSize frame = frameGeometry().size() - size();
  if (frame.isNull()) {
    return;
  }
  fittedToFrame_ = true;
  resize(bounds_.size() - frame);
  move(bounds_.topLeft());
}

}  // namespace posfilter
