#pragma once
// What both form views of the frame share: the document they show, their first update,
// activation, and the redraw step from which every drawing runs (never from a paint event).
#include <QWidget>

class CORB4Doc;

class CView : public QWidget {
 public:
  explicit CView(QWidget* parent = nullptr) : QWidget(parent) {}

  // Called once the view stands in the frame.
  virtual void OnInitialUpdate() {}
  // Reached through the document's view switch; `activate` is true for the view made active.
  virtual void OnActivateView(bool activate, CView* activateView, CView* deactiveView) {
    (void)activate;
    (void)activateView;
    (void)deactiveView;
  }
  // Draws the view's displays now.
  virtual void Redraw() {}

  CORB4Doc* GetDocument() const { return m_pDocument; }
  void SetDocument(CORB4Doc* doc) { m_pDocument = doc; }

 private:
  CORB4Doc* m_pDocument = nullptr;
};
