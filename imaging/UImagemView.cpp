/*
 * A scroll area shows the current page of its TImagem through a painted surface that reads the
 * owner's image, warning text and paint mode by reference, so each change to them goes through
 * AjustaTela to size the surface and drop its scaled copy. A floating overview window draws the
 * whole page fitted, frames the visible part and turns clicks back into scroll bar values, and
 * scrolling repaints it. The thumbnail strip mirrors a TListaMiniaturas in a QListWidget whose
 * item texts are 1-based positions.
 */
#include "imaging/UImagemView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <functional>

// The painted surface inside the scroll area.
class TTelaImagem : public QWidget {
  public:
    // imagem_, aviso_ and modo_ are declared before tela_ in the owner, so the references bind to
    // members already built; the surface must not outlive that owner.
    TTelaImagem(const TImagem& imagem, const QString& aviso, const EModoPintura& modo, std::function<void()> clique,
                QWidget* parent)
        : QWidget(parent), imagem_(imagem), aviso_(aviso), modo_(modo), clique_(std::move(clique)) {}

    // The cache is rebuilt only when its size differs, so a new image of the same painted size
    // would keep showing the old pixels without this reset.
    void Invalida() {
        cache_ = QPixmap();
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Dark));
        const QImage& img = imagem_.Imagem();
        if (img.isNull()) {
            p.setPen(palette().color(QPalette::BrightText));
            p.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap, aviso_);
            return;
        }
        // In Normal mode AjustaTela sizes the surface to the image, so alvo has the image's size
        // and the pixmap is taken unscaled.
        const QRect alvo = RetanguloPintura(img.size(), size(), modo_);
        // Fitted pages are scaled once per size, not on every repaint.
        if (cache_.size() != alvo.size())
            cache_ = QPixmap::fromImage(img.size() == alvo.size()
                                            ? img
                                            : img.scaled(alvo.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        p.drawPixmap(alvo.topLeft(), cache_);
    }

    void mousePressEvent(QMouseEvent* e) override { origem_ = e->position().toPoint(); }

    // Press and release less than 4 pixels apart (Manhattan) count as a click: a move of (2,1)
    // emits Clicado, (3,2) is 5 and emits nothing.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && (e->position().toPoint() - origem_).manhattanLength() < 4)
            clique_();
    }

  private:
    const TImagem& imagem_;
    const QString& aviso_;
    const EModoPintura& modo_;
    std::function<void()> clique_;
    QPixmap cache_;
    QPoint origem_;
};

// Whole page in small with the visible part framed; a click or drag moves that part.
class TJanelaPan : public QWidget {
  public:
    explicit TJanelaPan(TVisualizadorImagem* dono) : QWidget(dono, Qt::Tool | Qt::WindowStaysOnTopHint), dono_(dono) {
        setWindowTitle(QStringLiteral("Visão Geral"));
        resize(200, 260);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Dark));
        const QImage& img = dono_->imagem_.Imagem();
        if (img.isNull())
            return;
        const QRect alvo = RetanguloPintura(img.size(), size(), EModoPintura::Ajustado);
        p.drawImage(alvo, img);
        // With the page painted 200 wide from a 2000-wide image, escala is 0.1, and a horizontal
        // scroll value of 500 puts the frame 50 pixels right of alvo's left edge.
        const double escala = static_cast<double>(alvo.width()) / img.width();
        const QRect visivel(dono_->horizontalScrollBar()->value(), dono_->verticalScrollBar()->value(),
                            dono_->viewport()->width(), dono_->viewport()->height());
        p.setPen(QPen(Qt::red, 2));
        p.drawRect(QRectF(alvo.left() + visivel.left() * escala, alvo.top() + visivel.top() * escala,
                          visivel.width() * escala, visivel.height() * escala));
    }

    void mousePressEvent(QMouseEvent* e) override { Centra(e->position()); }
    void mouseMoveEvent(QMouseEvent* e) override { Centra(e->position()); }

  private:
    // Inverse of the frame mapping: with escala 10, a point 50 pixels right of alvo is image pixel
    // 500; a 400-wide viewport gives value 300, centring that pixel.
    void Centra(QPointF ponto) {
        const QImage& img = dono_->imagem_.Imagem();
        if (img.isNull())
            return;
        const QRect alvo = RetanguloPintura(img.size(), size(), EModoPintura::Ajustado);
        const double escala = static_cast<double>(img.width()) / alvo.width();
        dono_->horizontalScrollBar()->setValue(static_cast<int>((ponto.x() - alvo.left()) * escala) -
                                               dono_->viewport()->width() / 2);
        dono_->verticalScrollBar()->setValue(static_cast<int>((ponto.y() - alvo.top()) * escala) -
                                             dono_->viewport()->height() / 2);
        update();
    }

    TVisualizadorImagem* dono_;
};

TVisualizadorImagem::TVisualizadorImagem(QWidget* parent)
    : QScrollArea(parent), tela_(new TTelaImagem(
                               imagem_, aviso_, modo_, [this] { emit Clicado(); }, this)) {
    setAlignment(Qt::AlignCenter);
    setWidget(tela_);
    AjustaTela();
    // The overview exists only after MostraJanelaPan, so scroll changes before that repaint
    // nothing.
    auto repintaPan = [this] {
        if (pan_)
            pan_->update();
    };
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, repintaPan);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, repintaPan);
}

TVisualizadorImagem::~TVisualizadorImagem() = default;

void TVisualizadorImagem::AjustaTela() {
    // With no image the surface also follows the viewport, so the warning text is centred in the
    // whole visible area.
    const bool ajustado = modo_ == EModoPintura::Ajustado || !imagem_.TemImagem();
    setWidgetResizable(ajustado);
    // At actual size the surface is fixed to the image's size, which makes the scroll bars appear
    // and makes scroll values equal image pixels.
    if (!ajustado)
        tela_->resize(imagem_.Imagem().size());
    tela_->Invalida();
    if (pan_)
        pan_->update();
}

void TVisualizadorImagem::Atualiza() {
    AjustaTela();
}

void TVisualizadorImagem::Limpa() {
    imagem_.Limpa();
    aviso_.clear();
    AjustaTela();
}

void TVisualizadorImagem::MostraAviso(const QString& texto) {
    // The null image makes paintEvent take the warning branch.
    imagem_.DefineImagem(QImage());
    aviso_ = texto;
    AjustaTela();
}

rResultado TVisualizadorImagem::Carrega(const std::string& arquivo, int bitsPorPixel, int pagina) {
    // Cleared before loading, so a failed load shows an empty surface rather than an old warning.
    aviso_.clear();
    rResultado r = imagem_.Carrega(arquivo, bitsPorPixel, pagina);
    AjustaTela();
    return r;
}

void TVisualizadorImagem::Rotaciona(int centesimosDeGrau, bool redimensiona, QRgb preenchimento) {
    imagem_.Rotaciona(centesimosDeGrau, redimensiona, preenchimento);
    AjustaTela();
}

bool TVisualizadorImagem::SelecionaItem(int i) {
    const bool ok = imagem_.SelecionaItem(i);
    AjustaTela();
    return ok;
}

void TVisualizadorImagem::DefineModoPintura(EModoPintura modo) {
    modo_ = modo;
    AjustaTela();
}

void TVisualizadorImagem::MostraJanelaPan(QPoint posicaoTela) {
    // Created once and kept; hiding does not destroy it, and the parent deletes it with the
    // viewer.
    if (!pan_)
        pan_ = new TJanelaPan(this);
    pan_->move(posicaoTela);
    pan_->show();
}

void TVisualizadorImagem::OcultaJanelaPan() {
    if (pan_)
        pan_->hide();
}

bool TVisualizadorImagem::JanelaPanVisivel() const {
    return pan_ && pan_->isVisible();
}

TFaixaMiniaturas::TFaixaMiniaturas(QWidget* parent, QSize tamanhoMaximo) : QListWidget(parent), lista_(tamanhoMaximo) {
    // One row of fixed icons, scrolled sideways only.
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setMovement(QListView::Static);
    setIconSize(tamanhoMaximo);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

rResultado TFaixaMiniaturas::Adiciona(const std::string& arquivo, int bitsPorPixel) {
    rResultado r = lista_.Adiciona(arquivo, bitsPorPixel);
    if (!r.Ok())
        return r;
    // The new thumbnail is the last in the list, and its label is the new count, its 1-based
    // position.
    auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(lista_.Miniatura(lista_.Quantidade() - 1))),
                                     QString::number(lista_.Quantidade()));
    addItem(item);
    scrollToItem(item);
    return r;
}

void TFaixaMiniaturas::AdicionaSemImagem(const std::string& arquivo) {
    lista_.AdicionaSemImagem(arquivo);
    // A warning icon keeps the file's place, so strip and list indexes stay equal.
    auto* item =
        new QListWidgetItem(style()->standardIcon(QStyle::SP_MessageBoxWarning), QString::number(lista_.Quantidade()));
    addItem(item);
    scrollToItem(item);
}

bool TFaixaMiniaturas::Remove(int i) {
    if (!lista_.Remove(i))
        return false;
    // takeItem hands the item over, so it is deleted here. Removing index 1 of labels 1..4 leaves
    // 1,3,4; the loop relabels them 1,2,3.
    delete takeItem(i);
    for (int k = i; k < count(); ++k)
        item(k)->setText(QString::number(k + 1));
    return true;
}

#include "moc_UImagemView.cpp"
