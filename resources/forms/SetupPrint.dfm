object fSetupPrint: TfSetupPrint
  Left = 300
  Top = 160
  BorderStyle = bsToolWindow
  Caption = 'Setup'
  ClientWidth = 440
  ClientHeight = 470
  Color = clBtnFace
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Position = poScreenCenter
  object labTitle: TLabel
    Left = 12
    Top = 10
    Caption = 'Print Spectrum Setup'
    Font.Height = -16
    Font.Name = 'Arial'
    Font.Style = [fsBold]
  end
  object labMain: TLabel
    Left = 12
    Top = 40
    Caption = 'Main Label ( Font size 42 )'
  end
  object edMain: TEdit
    Left = 12
    Top = 56
    Width = 416
    Height = 21
    Text = 'Spectrum Halvion pro'
    TabOrder = 0
  end
  object labProdTitle: TLabel
    Left = 12
    Top = 86
    Caption = 'Production Label ( Font size 12 )'
  end
  object edProd: TEdit
    Left = 12
    Top = 102
    Width = 416
    Height = 21
    Text = 'Tarv-Products'
    TabOrder = 1
  end
  object labMemo: TLabel
    Left = 12
    Top = 132
    Caption = 'Memo Field'
  end
  object Memo1: TMemo
    Left = 12
    Top = 148
    Width = 416
    Height = 130
    ScrollBars = ssVertical
    WantTabs = True
    TabOrder = 2
  end
  object labFreezedTitle: TLabel
    Left = 12
    Top = 288
    Caption = 'Print freezed Spectrum'
  end
  object labFreezed: TLabel
    Left = 12
    Top = 304
    Width = 416
    Height = 16
    AutoSize = False
    Caption = '""'
  end
  object rgBackground: TRadioGroup
    Left = 12
    Top = 328
    Width = 416
    Height = 64
    Caption = ' Select background Color && Bar Color'
    Items.Strings = (
      'Black background (selected Color)'
      'White background (Black Bars)')
    ItemIndex = 1
    TabOrder = 3
  end
  object btnFreez: TButton
    Left = 12
    Top = 428
    Width = 160
    Height = 28
    Caption = 'Load Freezed Spectrum'
    TabOrder = 4
    OnClick = btnFreezClick
  end
  object Button1: TButton
    Left = 328
    Top = 428
    Width = 100
    Height = 28
    Caption = 'Print'
    TabOrder = 5
    OnClick = Button1Click
  end
end
