object StdCtrlsForm: TStdCtrlsForm
  Left = 40
  Top = 40
  BorderStyle = bsNone
  Caption = 'Standard controls'
  ClientWidth = 480
  ClientHeight = 360
  Color = clBtnFace
  object Label1: TLabel
    Left = 8
    Top = 8
    Caption = 'A && B'
    OnClick = CountClick
  end
  object Button1: TButton
    Left = 8
    Top = 32
    Caption = '&Go'
    Default = True
    ModalResult = 1
    TabOrder = 0
    OnClick = CountClick
  end
  object CheckBox1: TCheckBox
    Left = 96
    Top = 32
    Caption = '&Peak'
    AllowGrayed = True
    State = cbGrayed
    TabOrder = 1
    OnClick = CountClick
  end
  object RadioButton1: TRadioButton
    Left = 200
    Top = 32
    Caption = 'On'
    Checked = True
    TabOrder = 2
    OnClick = CountClick
  end
  object GroupBox1: TGroupBox
    Left = 8
    Top = 64
    Width = 150
    Height = 80
    Caption = 'Group'
    TabOrder = 3
    object Label2: TLabel
      Left = 10
      Top = 30
      Caption = 'Inside'
      OnClick = CountClick
    end
  end
  object RadioGroup1: TRadioGroup
    Left = 168
    Top = 64
    Width = 150
    Height = 100
    Caption = ' Gain '
    ItemIndex = 7
    Items.Strings = (
      'none'
      '+ 3 db'
      '+ 6 db')
    TabOrder = 4
    OnClick = CountClick
  end
  object Edit1: TEdit
    Left = 8
    Top = 176
    MaxLength = 5
    Text = 'abc'
    TabOrder = 5
    OnChange = CountClick
  end
  object Memo1: TMemo
    Left = 8
    Top = 208
    Width = 150
    Height = 60
    Lines.Strings = (
      'one'
      'two'
      'three')
    ScrollBars = ssVertical
    TabOrder = 6
  end
  object ComboBox1: TComboBox
    Left = 168
    Top = 176
    Style = csDropDownList
    ItemIndex = 2
    Items.Strings = (
      'Window'
      'Thread'
      'Interrupt')
    TabOrder = 7
    OnChange = CountClick
  end
  object ListBox1: TListBox
    Left = 168
    Top = 208
    Width = 100
    Height = 60
    Items.Strings = (
      'a'
      'b'
      'c'
      'd')
    MultiSelect = True
    TabOrder = 8
    OnClick = CountClick
  end
  object PageControl1: TPageControl
    Left = 328
    Top = 8
    Width = 144
    Height = 120
    ActivePage = TabSheet2
    TabOrder = 9
    object TabSheet1: TTabSheet
      Caption = 'Audio'
    end
    object TabSheet2: TTabSheet
      Caption = 'Video'
      object Label3: TLabel
        Left = 4
        Top = 4
        Caption = 'On the page'
      end
    end
  end
  object StatusBar1: TStatusBar
    SimplePanel = True
    SimpleText = 'Ready'
  end
  object Image1: TImage
    Left = 328
    Top = 176
    Width = 40
    Height = 40
    Stretch = True
  end
end
