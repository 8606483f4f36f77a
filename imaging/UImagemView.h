#pragma once
// The page view and the thumbnail strip shown by the capture windows.

#include "imaging/UImagem.h"

#include <QListWidget>
#include <QPixmap>
#include <QScrollArea>

class TTelaImagem;
class TJanelaPan;

// Shows the current image of its TImagem, at actual size with scroll bars or fitted.
class TVisualizadorImagem : public QScrollArea {
    Q_OBJECT
  public:
    explicit TVisualizadorImagem(QWidget* parent = nullptr);
    ~TVisualizadorImagem() override;

    // The contents; after changing them directly call Atualiza.
    TImagem& Imagem() { return imagem_; }
    const TImagem& Imagem() const { return imagem_; }
    void Atualiza();

    void Limpa();
    bool TemImagem() const { return imagem_.TemImagem(); }
    // Shows a text in place of the page (a file that is no readable image); loading or clearing takes it away.
    void MostraAviso(const QString& texto);
    const QString& Aviso() const { return aviso_; }
    rResultado Carrega(const std::string& arquivo, int bitsPorPixel, int pagina);
    void Rotaciona(int centesimosDeGrau, bool redimensiona, QRgb preenchimento);
    bool SelecionaItem(int i);
    void InsereNoFim(const QImage& imagem) { imagem_.InsereNoFim(imagem); }

    void DefineModoPintura(EModoPintura modo);
    EModoPintura ModoPintura() const { return modo_; }

    // The small overview that moves the visible part at actual size.
    void MostraJanelaPan(QPoint posicaoTela);
    void OcultaJanelaPan();
    bool JanelaPanVisivel() const;

  signals:
    void Clicado();

  private:
    friend class TJanelaPan;
    void AjustaTela();

    TImagem imagem_;
    QString aviso_;
    EModoPintura modo_ = EModoPintura::Ajustado;
    TTelaImagem* tela_;
    TJanelaPan* pan_ = nullptr;
};

// Thumbnails side by side, one per page file.
class TFaixaMiniaturas : public QListWidget {
  public:
    explicit TFaixaMiniaturas(QWidget* parent = nullptr, QSize tamanhoMaximo = QSize(96, 128));
    rResultado Adiciona(const std::string& arquivo, int bitsPorPixel);
    // The place of a file that is no readable image, marked so.
    void AdicionaSemImagem(const std::string& arquivo);
    int Quantidade() const { return lista_.Quantidade(); }
    bool Remove(int i);
    const TListaMiniaturas& Lista() const { return lista_; }

  private:
    TListaMiniaturas lista_;
};
