#include "platform/db/ADODB.h"

struct TADOConnection::Impl {};
struct TADOQuery::Impl {};

QString ConnectionStringValue(const QString&, const QString&) {
    return {};
}

static std::function<void(const std::exception&)> gErrorHandler;

TADOConnection::TADOConnection(QString name) : Name(std::move(name)), impl_(new Impl) {}
TADOConnection::~TADOConnection() {
    Close();
}
void TADOConnection::Open() {
    throw EOleException("not yet");
}
void TADOConnection::Close() {}
void TADOConnection::OpenAtCreation() {
    Open();
}
void TADOConnection::SetErrorHandler(std::function<void(const std::exception&)> h) {
    gErrorHandler = std::move(h);
}
int64_t TADOConnection::Execute(const QString&) {
    return 0;
}

bool TField::IsNull() const {
    return true;
}
QString TField::AsString() const {
    return {};
}
QString TField::ValueAsString() const {
    return {};
}
int64_t TField::AsInteger() const {
    return 0;
}
void TField::SetAsString(const QString&) {}

void TSQLStrings::Clear() {
    lines_.clear();
}
void TSQLStrings::Add(const QString& l) {
    lines_.append(l);
}
void TSQLStrings::SetText(const QString& t) {
    lines_ = t.split('\n');
}
QString TSQLStrings::Text() const {
    return lines_.join("\r\n");
}

TADOQuery::TADOQuery(QString name) : Name(std::move(name)), sql_(this) {}
TADOQuery::~TADOQuery() {}
void TADOQuery::Open() {}
void TADOQuery::Close() {}
void TADOQuery::First() {}
void TADOQuery::Next() {}
void TADOQuery::Prior() {}
void TADOQuery::Last() {}
int TADOQuery::RecordCount() const {
    return 0;
}
void TADOQuery::SetRecNo(int) {}
TField* TADOQuery::FieldByName(const QString&) {
    return nullptr;
}
TField* TADOQuery::FindField(const QString&) {
    return nullptr;
}
void TADOQuery::Append() {}
void TADOQuery::Edit() {}
void TADOQuery::Post() {}
void TADOQuery::Cancel() {}
void TADOQuery::Delete() {}
int64_t TADOQuery::ExecSQL() {
    return 0;
}
int TADOQuery::FieldIndex(const QString&) const {
    return -1;
}
QString TADOQuery::CellText(int, int) const {
    return {};
}

TDataSource::TDataSource(TADOQuery* d) : dataSet_(d) {}
TDataSource::~TDataSource() {}
void TDataSource::SetDataSet(TADOQuery* d) {
    dataSet_ = d;
}
int TDataSource::AddListener(Listener l) {
    listeners_.emplace_back(nextId_, std::move(l));
    return nextId_++;
}
void TDataSource::RemoveListener(int) {}
