/*
 * Holds the table of named styles and applies one by switching the application to Fusion with a
 * light or the dark palette. ScaleContent resizes a widget tree from sizes and fonts it stores on
 * each widget as dynamic properties the first time, so repeated scaling never compounds.
 * THighlightKeeper watches the application for palette changes and copies the active highlight
 * colours into one widget's inactive group.
 */
#include "app/ui/Appearance.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QStyle>
#include <QStyleFactory>
#include <QVariant>
#include <QWidget>

#include <cmath>
#include <iterator>

namespace lyrivo {

namespace {

// Dynamic property names under which ScaleContent keeps each widget's 100 % limits and font size.
constexpr const char* kScaleBase = "lyrivoScaleBase";
constexpr const char* kFontBase = "lyrivoFontBase";
// The stored index of the "Dark" item, which is also the fallback of StyleItemFor.
constexpr std::int32_t kDarkIndex = 11;

// Each row holds the menu item name, text, dark flag, stored style index and hidden flag. Lookups
// go by the stored index, not by the row's place.
const TStyleItem kStyleItems[] = {
    {"MMS_StyleClearDay", "Clear Day", false, 6, false},
    {"MMS_StyleCopper", "Copper", false, 7, false},
    {"MMS_StyleDiamond", "Diamond", false, 12, true},
    {"MMS_StyleLight", "Light", false, 17, false},
    {"MMS_StyleMalibu", "Malibu *", false, 19, false},
    {"MMS_StyleModernDef", "Modern", false, 33, true},
    {"MMS_StylePattBlue", "Pattern Blue", false, 40, false},
    {"MMS_StyleRadiant", "Radiant", false, 24, false},
    {"MMS_StyleSterling", "Sterling", false, 27, true},
    {"MMS_StyleWedgewood", "Wedgewood", false, 30, false},
    {"MMS_StyleWhiteSmoke", "White Smoke", false, 31, false},
    {"MMS_StyleAir", "Air", true, 0, false},
    {"MMS_StyleAquaGraphite", "Aqua", true, 2, false},
    {"MMS_StyleBlackPearl", "Black Pearl", true, 4, false},
    {"MMS_StyleBlend", "Blend", true, 5, false},
    {"MMS_StyleDark", "Dark", true, kDarkIndex, false},
    {"MMS_StyleGolden", "Golden", true, 15, false},
    {"MMS_StyleJet", "Jet", true, 16, false},
    {"MMS_StyleMadiDark", "Madison Dark", true, 18, false},
    {"MMS_StyleMetroBlack", "Metro Black", true, 20, true},
    {"MMS_StyleMetroGreen", "Metro Green", true, 23, true},
    {"MMS_StyleModernDark", "Modern Dark", true, 35, true},
    {"MMS_StyleModernSlate", "Modern Slate", true, 38, true},
    {"MMS_StyleOxfordBlue", "Oxford Blue", true, 39, false},
    {"MMS_StyleRuby", "Ruby", true, 26, false},
    {"MMS_StyleTransparent", "Transparent", true, 28, false},
};

// E.g. a width of 30 at factor 1.5 gives 45, rounded to the nearest whole pixel.
int Scaled(int base, double factor) {
  // Unset limits (0 and the widget maximum) stay unset.
  if (base <= 0 || base >= QWIDGETSIZE_MAX) return base;
  return static_cast<int>(std::nearbyint(base * factor));
}

// Re-derives the inactive highlight whenever the palette changes.
class THighlightKeeper final : public QObject {
 public:
  // The keeper is a child of the widget, so it is deleted with it, and Qt removes its application
  // filter then.
  explicit THighlightKeeper(QWidget* widget) : QObject(widget), widget_(widget) {
    qApp->installEventFilter(this);
  }
  // Derived from the application's palette as a whole: a widget's own
  // palette would keep the colours of the style it was made under.
  static void Apply(QWidget& w) {
    QPalette p = QApplication::palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               p.color(QPalette::Active, QPalette::HighlightedText));
    // Setting the palette only on a difference avoids a needless palette change.
    if (w.palette() != p) w.setPalette(p);
  }

 protected:
  // The application hears of every new palette; a widget whose palette is
  // set in full does not.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) Apply(*widget_);
    // Returning false lets every event go on to its target.
    return false;
  }

 private:
  QWidget* widget_;
};

}  // namespace

const TStyleItem* StyleItemsBegin() { return std::begin(kStyleItems); }
const TStyleItem* StyleItemsEnd() { return std::end(kStyleItems); }

const TStyleItem& StyleItemFor(std::int32_t styleIndex) {
  const TStyleItem* dark = nullptr;
  for (const TStyleItem& item : kStyleItems) {
    if (item.StyleIndex == styleIndex) return item;
    // The table holds an entry with kDarkIndex, so the fallback below is never null.
    if (item.StyleIndex == kDarkIndex) dark = &item;
  }
  return *dark;
}

QPalette DarkPalette() {
  QPalette p;
  const QColor window(53, 53, 53), base(35, 35, 35), text(230, 230, 230), disabled(127, 127, 127);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, disabled);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, window);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::red);
  p.setColor(QPalette::Link, QColor(42, 130, 218));
  p.setColor(QPalette::Highlight, QColor(42, 130, 218));
  p.setColor(QPalette::HighlightedText, Qt::black);
  p.setColor(QPalette::Light, QColor(80, 80, 80));
  p.setColor(QPalette::Midlight, QColor(66, 66, 66));
  p.setColor(QPalette::Mid, QColor(45, 45, 45));
  p.setColor(QPalette::Dark, QColor(25, 25, 25));
  p.setColor(QPalette::Shadow, Qt::black);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, disabled);
  p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80));
  p.setColor(QPalette::Disabled, QPalette::HighlightedText, disabled);
  return p;
}

void ApplyStyle(const TStyleItem& item) {
  // Fusion is created only when another style is active; if creation fails, the current style
  // stays.
  if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) {
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
  }
  // Light items take the standard palette of whatever style is now active.
  QApplication::setPalette(item.Dark ? DarkPalette() : QApplication::style()->standardPalette());
}

double ScaleFactor(std::int32_t scaleIndex) {
  switch (scaleIndex) {
    case 0: return 0.5;
    case 1: return 1.0;
    case 2: return 1.5;
    case 3: return 2.0;
    default: return 0.0;
  }
}

void ScaleContent(QWidget& base, double factor) {
  // A zero factor, as ScaleFactor gives for an unknown index, leaves every widget as it is.
  if (factor <= 0) return;
  QList<QWidget*> widgets = base.findChildren<QWidget*>();
  widgets.prepend(&base);
  for (QWidget* w : widgets) {
    // Child windows such as dialogs keep their own sizes.
    if (w->isWindow()) continue;
    // Recorded once per widget, so a later call at 2.0 turns a 100 pixel minimum into 200, not
    // into 300 after an earlier 1.5.
    if (!w->property(kScaleBase).isValid()) {
      const QSize mn = w->minimumSize(), mx = w->maximumSize();
      w->setProperty(kScaleBase, QVariantList{mn.width(), mn.height(), mx.width(), mx.height()});
      // Only the fonts set on purpose; the rest follows its parent.
      if (w == &base || w->testAttribute(Qt::WA_SetFont)) w->setProperty(kFontBase, w->font().pointSizeF());
    }
    const QVariantList b = w->property(kScaleBase).toList();
    w->setMinimumSize(Scaled(b[0].toInt(), factor), Scaled(b[1].toInt(), factor));
    w->setMaximumSize(Scaled(b[2].toInt(), factor), Scaled(b[3].toInt(), factor));
    const QVariant fontBase = w->property(kFontBase);
    // A 9 point font at factor 2 becomes 18 points, while widgets without a recorded font follow
    // their parent.
    if (fontBase.isValid() && fontBase.toDouble() > 0) {
      QFont f = w->font();
      f.setPointSizeF(fontBase.toDouble() * factor);
      w->setFont(f);
    }
  }
}

void KeepHighlightWhenInactive(QWidget& widget) {
  // The keeper is owned by the widget. Apply runs at once for the current palette, and the filter
  // handles every later one.
  new THighlightKeeper(&widget);
  THighlightKeeper::Apply(widget);
}

}  // namespace lyrivo
