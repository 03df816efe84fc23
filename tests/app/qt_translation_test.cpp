// The program in the language that its environment names (LANG and
// LANGUAGE, set where the test is registered, once per language): Qt's
// own texts, the line edit's menu and the box's button, come in that
// language from Qt's translation, while every text of the program's own
// and the window's stored layout stay as they are.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <optional>

#include "t_application.h"
#include "unit1.h"

using posfilter::Application;
using posfilter::TForm1;

namespace {

// What Qt's translation of each language gives for its texts, as its
// qtbase_*.qm files hold them; C is Qt's own English.
struct QtTexts {
  QLocale::Language language;
  QStringList menu;  // Undo, Redo, Cut, Copy, Paste, Delete, Select All
  QString ok;        // the box's button
};

const QtTexts kQtTexts[] = {
    {QLocale::German,
     {"&Rückgängig", "Wieder&herstellen", "&Ausschneiden", "&Kopieren", "Einf&ügen", "Löschen", "Alles auswählen"},
     "OK"},
    {QLocale::Hebrew, {"&בטל", "בצע &שוב", "&גזור", "הע&תק", "ה&דבק", "מחק", "בחר הכל"}, "אישור"},
    {QLocale::C, {"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Delete", "Select All"}, "OK"},
};

std::optional<QtTexts> ExpectedQtTexts() {
  for (const QtTexts& texts : kQtTexts) {
    if (texts.language == QLocale().language()) {
      return texts;
    }
  }
  return std::nullopt;
}

// The menu's item texts, without the shortcut that a platform may show
// after a tab.
QStringList ItemTexts(const QMenu& menu) {
  QStringList texts;
  for (const QAction* action : menu.actions()) {
    if (!action->isSeparator()) {
      texts << action->text().section(u'\t', 0, 0);
    }
  }
  return texts;
}

}  // namespace

class QtTranslationTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(directory_.isValid());
    QVERIFY(QDir::setCurrent(directory_.path()));
    expected_ = ExpectedQtTexts();
    QVERIFY2(expected_.has_value(), qPrintable("no texts known for " + QLocale().name()));
    form_ = std::make_unique<TForm1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }

  void cleanup() { form_.reset(); }

  void editMenuInTheLanguage() {
    for (posfilter::TEdit* edit : {form_->Edit1, form_->Edit2}) {
      const std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
      QCOMPARE(ItemTexts(*menu), expected_->menu);
    }
  }

  // Whatever the language, the window keeps its stored captions, names and
  // places: a right-to-left language mirrors none of them.
  void ownTextsAndLayoutStay() {
    QCOMPARE(form_->windowTitle(), QString("Form1"));
    QCOMPARE(form_->Button1->text(), QString("Button1"));
    QCOMPARE(form_->Edit1->accessibleName(), QString("Numbers"));
    QCOMPARE(form_->Edit2->accessibleName(), QString("Positive numbers"));
    QCOMPARE(form_->frameGeometry(), QRect(192, 125, 331, 480));
    QCOMPARE(form_->Edit1->geometry(), QRect(32, 16, 121, 21));
    QCOMPARE(form_->Edit2->geometry(), QRect(32, 56, 121, 21));
    QCOMPARE(form_->Button1->geometry(), QRect(112, 104, 75, 25));
  }

  // The failure's message and the box's title are the program's own; only
  // the button is Qt's.
  void boxKeepsTheMessage() {
    QString text;
    QString title;
    QString button;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box != nullptr && box->isVisible()) {
        text = box->text();
        title = box->windowTitle();
        button = box->button(QMessageBox::Ok)->text();
        box->button(QMessageBox::Ok)->click();
      }
    });
    watch.start(10);
    form_->Edit1->setText("5-3");
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(text, QString("'5-3' is not a valid integer value."));
    QCOMPARE(title, Application->Title());
    QCOMPARE(button.remove(u'&'), expected_->ok);
  }

 private:
  QTemporaryDir directory_;
  std::optional<QtTexts> expected_;
  std::unique_ptr<TForm1> form_;
};

int main(int argc, char* argv[]) {
  posfilter::TApplication application(argc, argv);
  Application->Initialize();
  QtTranslationTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "qt_translation_test.moc"
