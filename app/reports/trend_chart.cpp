#include "app/reports/trend_chart.h"

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtGui/QPainter>

namespace app {

QWidget* CreateTrendChart(QWidget* parent) {
  auto* chart = new QChart();
  chart->setTitle(QString());
  chart->legend()->setAlignment(Qt::AlignRight);
  chart->setBackgroundRoundness(0);
  auto* view = new QChartView(chart, parent);
  view->setObjectName("Chart");
  view->setRenderHint(QPainter::Antialiasing);
  return view;
}

}  // namespace app
