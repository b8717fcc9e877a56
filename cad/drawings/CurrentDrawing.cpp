#include "CurrentDrawing.h"

#include "DrawingsList.h"

std::u16string FindCurrentDrawing(CXmlNode* node) {
    for (const ListedDrawing& d : ReadDrawingsList(node))
        if (d.current) return d.file;  // empty: marked current without a file, and no other has one
    return {};
}
