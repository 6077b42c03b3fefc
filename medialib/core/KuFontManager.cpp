#include "core/KuFontManager.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace {

std::mutex g_creation;

// The stock fonts of the screen as character heights in pixels at 96 dots
// per inch: the dialog font 11 (8 points), the fixed-pitch font 13 (10 points).
constexpr int kStockDialogHeight = 11;
constexpr int kStockFixedHeight = 13;

int MulDiv(int a, int b, int c)
{
    return c == 0 ? 0 : static_cast<int>((static_cast<int64_t>(a) * b + (c / 2) * ((a * b >= 0) ? 1 : -1)) / c);
}

QString QtText(const _KuString& text)
{
    return QString::fromUtf16(text.data(), static_cast<int>(text.size()));
}

} // namespace

KuFontManager& KuFontManager::Instance()
{
    std::lock_guard<std::mutex> hold(g_creation);
    static KuFontManagerQt instance;
    return instance;
}

int KuFontManager::ScreenDpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int dpi = screen ? static_cast<int>(screen->logicalDotsPerInchY() + 0.5) : 96;
    return dpi > 0 ? dpi : 96;
}

const QFont* KuFontManager::GetFont(int kind)
{
    const auto found = m_fonts.find(kind);
    return found != m_fonts.end() ? &found->second.font : CreateFontForKind(kind);
}

QSize KuFontManager::GetDigitSize(int kind)
{
    auto found = m_fonts.find(kind);
    if (found == m_fonts.end()) {
        CreateFontForKind(kind);
        found = m_fonts.find(kind);
        return found == m_fonts.end() ? QSize(0, 0) : found->second.digit;
    }
    if (found->second.digit.isEmpty())
        found->second.digit = MeasureDigit(found->second.font);
    return found->second.digit;
}

QSize KuFontManager::MeasureKindText(const _KuString& text, int kind, QPainter& canvas)
{
    const QFont* font = GetFont(kind);
    return font ? MeasureText(text, *font, &canvas) : QSize(0, 0);
}

QSize KuFontManager::MeasureScreenText(const _KuString& text, int kind)
{
    const QFont* font = GetFont(kind);
    return font ? MeasureText(text, *font, nullptr) : QSize(0, 0);
}

QSize KuFontManagerQt::MeasureDigit(const QFont& font)
{
    const QFontMetrics metrics(font);
    return QSize(metrics.horizontalAdvance(QLatin1Char('0')), metrics.height());
}

QSize KuFontManagerQt::MeasureText(const _KuString& text, const QFont& font, QPainter* canvas)
{
    const QFontMetrics metrics = canvas && canvas->device() ? QFontMetrics(font, canvas->device()) : QFontMetrics(font);
    return QSize(metrics.horizontalAdvance(QtText(text)), metrics.height());
}

const QFont* KuFontManagerQt::CreateFontForKind(int kind)
{
    const int dpi = ScreenDpi();
    const int dialogPoints = MulDiv(kStockDialogHeight, 72, 96);
    const int fixedPoints = MulDiv(kStockFixedHeight, 72, 96);
    QString family;
    int pixels = 0;
    int weight = QFont::Normal;
    switch (kind) {
    case kKuFontDialog:
    case kKuFontDialogBold:
        family = QStringLiteral("DejaVu Sans");
        pixels = MulDiv(dialogPoints, dpi, 72);
        weight = kind == kKuFontDialogBold ? QFont::Bold : QFont::Normal;
        break;
    case kKuFontDialogSmall:
        family = QStringLiteral("DejaVu Sans");
        pixels = MulDiv(dialogPoints - 1, dpi, 72);
        break;
    case kKuFontFixed:
    case kKuFontFixedSmall:
        family = QStringLiteral("DejaVu Sans Mono");
        pixels = MulDiv(fixedPoints - (kind == kKuFontFixed ? 1 : 2), dpi, 72);
        break;
    case kKuFontSerif:
        family = QStringLiteral("DejaVu Serif");
        pixels = MulDiv(12, dpi, 72);
        weight = QFont::Medium;
        break;
    default:
        return nullptr;
    }
    QFont font(family);
    font.setPixelSize(pixels > 0 ? pixels : 1);
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    const auto inserted = m_fonts.emplace(kind, Entry{font, QSize()});
    if (inserted.second)
        inserted.first->second.digit = MeasureDigit(font);
    return &inserted.first->second.font;
}
