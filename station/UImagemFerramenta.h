#pragma once
#include <QIcon>
#include <QWidget>

// A tool picture of the top bar, with its normal (0) and highlighted (1) look.
class TImagemFerramenta : public QWidget {
    Q_OBJECT
  public:
    TImagemFerramenta(const QIcon& icone, const QString& dica, QWidget* parent);
    void MudaImagem(int indice);
    int Indice() const { return indice_; }

  signals:
    void Click();
    void MouseMove();

  protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent*) override;

  private:
    QIcon icone_;
    int indice_ = 0;
};
