/*
 * Puts together the picture of the docked bar from four skin pieces, at 1x or at 2x. build() takes
 * one set of pieces, lays out the ends, the fillers and the middle, and returns the finished bar.
 */
#include "mainwindow/DockedBar.h"

#include "ui/SkinPictures.h"

#include <QPainter>

bool DockedBar::Pieces::isComplete() const
{
    return !leftEnd.isNull() && !rightEnd.isNull() && !filler.isNull() && !middle.isNull();
}

DockedBar::Pieces DockedBar::loadPieces()
{
    return {SkinPictures::image(2012), SkinPictures::image(2013), SkinPictures::image(2015), SkinPictures::image(2014)};
}

DockedBar::Pieces DockedBar::loadSharpPieces()
{
    return {SkinPictures::sharpImage(2012), SkinPictures::sharpImage(2013), SkinPictures::sharpImage(2015),
            SkinPictures::sharpImage(2014)};
}

// The fillers run from each end piece towards the middle; later pieces cover earlier ones, so
// the middle piece always shows whole.
QImage DockedBar::build(int width, const Pieces& pieces)
{
    if (width <= 0 || !pieces.isComplete())
        return {};
    const qreal ratio = pieces.leftEnd.devicePixelRatio();
    // Scaled by the left end's ratio, so 2x pieces give a 2x image while every position below
    // stays in 1x pixels.
    QImage bar(QSize(width, Height) * ratio, QImage::Format_RGB32);
    bar.setDevicePixelRatio(ratio);
    // White shows wherever no piece is drawn.
    bar.fill(Qt::white);
    QPainter p(&bar);
    const int a = middleOffset(width);
    p.drawImage(0, 0, pieces.leftEnd);
    // For width 600: a = (600 - 426) / 2 = 87 and fillers = (87 - 37) / 11 + 1 = 5. The left
    // fillers start at 37 through 81 and the right ones at 512 through 556; the middle, drawn last
    // at 87, covers any overlap.
    const int fillers = (a - EndWidth) / FillerWidth + 1;
    for (int k = 0; k < fillers; ++k) {
        p.drawImage(EndWidth + FillerWidth * k, 0, pieces.filler);
        p.drawImage(width - a - 1 + FillerWidth * k, 0, pieces.filler);
    }
    p.drawImage(width - EndWidth, 0, pieces.rightEnd);
    p.drawImage(a, 0, pieces.middle);
    return bar;
}
