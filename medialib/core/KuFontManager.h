// The library's six screen font kinds, made on first use and kept for the
// life of the process, and text measures in them.
//
// Fonts come from Qt's font database, so the host must have made its
// QGuiApplication before fonts are used (GUI hosts have one; tests run on
// the offscreen platform). The kinds map to fixed DejaVu families so that
// measures are the same on every machine.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include <QFont>
#include <QSize>

#include "fileio/_KuString.h"

class QPainter;

enum KuFontKind : int {
    kKuFontDialog = 0,
    kKuFontDialogBold = 1,
    kKuFontFixed = 2,
    kKuFontDialogSmall = 3,
    kKuFontFixedSmall = 4,
    kKuFontSerif = 5,
};

class KuFontManager
{
public:
    virtual ~KuFontManager() = default;

    // The process-wide manager, made on first call.
    static KuFontManager& Instance();

    // Null for a kind outside 0 to 5.
    const QFont* GetFont(int kind);
    // The size of the digit "0"; 0 x 0 for a kind outside 0 to 5.
    QSize GetDigitSize(int kind);
    QSize MeasureKindText(const _KuString& text, int kind, QPainter& canvas);
    QSize MeasureScreenText(const _KuString& text, int kind);
    // The screen's vertical resolution (dots per inch) the heights use.
    static int ScreenDpi();

    virtual QSize MeasureDigit(const QFont& font) = 0;
    virtual QSize MeasureText(const _KuString& text, const QFont& font, QPainter* canvas) = 0;
    virtual const QFont* CreateFontForKind(int kind) = 0;

protected:
    struct Entry
    {
        QFont font;
        QSize digit;
    };
    std::map<int, Entry> m_fonts;
};

class KuFontManagerQt : public KuFontManager
{
public:
    QSize MeasureDigit(const QFont& font) override;
    QSize MeasureText(const _KuString& text, const QFont& font, QPainter* canvas) override;
    const QFont* CreateFontForKind(int kind) override;
};
