#pragma once

#include <string>

class CXmlNode;

// The "file" of the drawing marked current in a parsed drawing list, or the empty
// string when none is.
//
// A drawing is an element named exactly "Drawing", at any depth; it is current
// when its last "current" attribute has the value "true" (exactly). The search is
// depth-first, a node before its children, the children in list order (the
// reverse of the text, so of several current drawings the one last in the text
// wins). A current drawing stops the search of its own children; if its "file" is
// missing, the search goes on with the nodes after it. The found value has its
// predefined entities and character references decoded (the reader leaves them).
//
// The search consumes the cursors of the nodes it visits: run it once per parsed
// document. It keeps its own stack, so any depth of nesting is safe. Null gives
// the empty string. CBannerWnd::FindCurrentDrawing forwards here.
//
// The editor's use (Windows side, CurrentDrawingPath):
//   std::wstring answer = SendCadCommand(CMD_GET_DRAWINGS_LIST);   // "error" on failure
//   Utf8 text = Utf8::Utf16ToUtf8(answer);
//   CXmlDocument doc;
//   doc.Parse(<text's narrow string>);
//   return ToWString(FindCurrentDrawing(doc.root));                // WideView.h
std::u16string FindCurrentDrawing(CXmlNode* node);
